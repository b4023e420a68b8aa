/*
 * Builds an RF64 header in memory and joins it to the samples in the file, so that libsndfile sees
 * one continuous stream. The constructor makes the header from the file's own fmt chunk and the
 * measured data size. After that, open hands libsndfile the static callbacks with the view as
 * their user pointer. They share position_, which counts from the start of the made-up header, not
 * of the file.
 */
#include "tools/mivo_convert/rf64_view.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace mivo {

namespace {

void put(std::vector<std::uint8_t>& out, std::string_view letters) {
  out.insert(out.end(), letters.begin(), letters.end());
}

void put(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  // Lowest byte first, as RIFF wants: 28 in 4 bytes gives 1c 00 00 00.
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

bool Rf64View::reads(const WavHeader& header) {
  constexpr int kPcm = 1, kFloat = 3, kALaw = 6, kMuLaw = 7;
  return header.formatTag == kPcm || header.formatTag == kFloat || header.formatTag == kALaw ||
         header.formatTag == kMuLaw;
}

Rf64View::Rf64View(int fd, const WavHeader& header)
    : fd_(fd), dataOffset_(header.dataOffset), dataBytes_(header.presentBytes) {
  std::vector<std::uint8_t> fmt(static_cast<std::size_t>(header.fmtChunkBytes));
  if (pread(fd, fmt.data(), fmt.size(), header.fmtChunkOffset) != static_cast<ssize_t>(fmt.size()))
    fmt.clear();
  // RIFF chunks start at even offsets, so an odd one takes a pad byte.
  if (fmt.size() % 2 != 0) fmt.push_back(0);
  constexpr std::uint32_t kSizeInDs64 = 0xffffffff;
  const std::uint64_t ds64Bytes = 8 + 28;
  // Counts all that follows this size's own 8-byte chunk header: a 24-byte fmt and 1000 data bytes
  // give 4 + 36 + 24 + 8 + 1000 = 1072, in a view of 1080.
  const std::uint64_t riffSize =
      4 + ds64Bytes + fmt.size() + 8 + static_cast<std::uint64_t>(dataBytes_);
  put(header_, "RF64");
  put(header_, kSizeInDs64, 4);
  put(header_, "WAVEds64");
  put(header_, 28, 4);
  put(header_, riffSize, 8);
  put(header_, static_cast<std::uint64_t>(dataBytes_), 8);
  // Sample frames; max keeps a zero blockAlign from dividing by zero.
  put(header_, static_cast<std::uint64_t>(dataBytes_ / std::max(1, header.blockAlign)), 8);
  put(header_, 0, 4);  // no table of other chunks' sizes
  header_.insert(header_.end(), fmt.begin(), fmt.end());
  put(header_, "data");
  put(header_, kSizeInDs64, 4);
}

Rf64View::~Rf64View() {
  close(fd_);
}

SNDFILE* Rf64View::open(SF_INFO* info) {
  SF_VIRTUAL_IO io{&Rf64View::length, &Rf64View::seek, &Rf64View::read, nullptr, &Rf64View::tell};
  return sf_open_virtual(&io, SFM_READ, info, this);
}

sf_count_t Rf64View::length(void* self) {
  const auto* view = static_cast<Rf64View*>(self);
  return static_cast<sf_count_t>(view->header_.size()) + view->dataBytes_;
}

sf_count_t Rf64View::seek(sf_count_t offset, int whence, void* self) {
  auto* view = static_cast<Rf64View*>(self);
  const sf_count_t base = whence == SEEK_CUR   ? view->position_
                          : whence == SEEK_END ? length(self)
                                               : 0;
  // Clamping keeps position_ a valid index for read.
  view->position_ = std::clamp<sf_count_t>(base + offset, 0, length(self));
  return view->position_;
}

sf_count_t Rf64View::read(void* into, sf_count_t count, void* self) {
  auto* view = static_cast<Rf64View*>(self);
  auto* out = static_cast<std::uint8_t*>(into);
  sf_count_t done = 0;
  const auto headerBytes = static_cast<sf_count_t>(view->header_.size());
  if (view->position_ < headerBytes) {
    done = std::min(count, headerBytes - view->position_);
    std::copy_n(view->header_.begin() + view->position_, done, out);
  }
  // One request may span both parts: with an 80-byte header, 100 bytes from position 70 take 10
  // from memory, then 90 from dataOffset_. The loop also carries on after a short pread.
  while (done < count && view->position_ + done < length(self)) {
    const sf_count_t wanted = std::min(count - done, length(self) - (view->position_ + done));
    const ssize_t got = pread(view->fd_, out + done, static_cast<std::size_t>(wanted),
                              view->dataOffset_ + (view->position_ + done - headerBytes));
    // On an error or early end of file, the bytes gathered so far still count.
    if (got <= 0) break;
    done += got;
  }
  view->position_ += done;
  return done;
}

sf_count_t Rf64View::tell(void* self) {
  return static_cast<Rf64View*>(self)->position_;
}

}  // namespace mivo
