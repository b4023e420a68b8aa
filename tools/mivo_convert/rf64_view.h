// A WAV file whose data size a recorder stopped hard left unfilled (0 or 0xFFFFFFFF), shown to
// libsndfile as the RF64 file it stands for. libsndfile takes such a size at its word, as no audio
// or as 4 GiB of it, where the samples run to the file's end.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <vector>

#include "conversion/wav_header.h"

namespace mivo {

class Rf64View {
 public:
  // Whether libsndfile reads the file's encoding from RF64 (PCM, float, A-law and µ-law); it
  // reads others only from RIFF, as far as their 32-bit size goes.
  static bool reads(const WavHeader& header);

  // Takes the descriptor over; header: as readWavHeader read the file.
  Rf64View(int fd, const WavHeader& header);
  ~Rf64View();
  Rf64View(const Rf64View&) = delete;
  Rf64View& operator=(const Rf64View&) = delete;

  // Opens the view with libsndfile, as sf_open_fd would open a file; the view outlives it.
  SNDFILE* open(SF_INFO* info);

 private:
  static sf_count_t length(void* self);
  static sf_count_t seek(sf_count_t offset, int whence, void* self);
  static sf_count_t read(void* into, sf_count_t count, void* self);
  static sf_count_t tell(void* self);

  int fd_;
  std::vector<std::uint8_t>
      header_;               // RF64, ds64, the file's fmt chunk, and the data chunk's header
  std::int64_t dataOffset_;  // where the samples start in the file
  std::int64_t dataBytes_;
  std::int64_t position_ = 0;  // in the view
};

}  // namespace mivo
