#include "shell/embedded_assets.h"

namespace mivo::shell {

const AssetStore& embeddedAssets() {
  static const AssetStore store(embeddedAssetEntries());
  return store;
}

}  // namespace mivo::shell
