// The asset table that the build packs from the bundled page, and the store over it.
#pragma once

#include <span>

#include "shell/asset_store.h"

namespace mivo::shell {

// Defined in the source file that tools/pack_assets writes at build time.
std::span<const AssetEntry> embeddedAssetEntries();

const AssetStore& embeddedAssets();

}  // namespace mivo::shell
