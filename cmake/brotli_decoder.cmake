# Brotli's decoder, built from Debian's source package (scripts/setup.sh unpacks it) where no
# library is packaged for the target, as for Windows.
set(MIVO_BROTLI_SOURCE ${PROJECT_SOURCE_DIR}/third_party/brotli CACHE PATH "Debian's brotli source")
if(NOT EXISTS ${MIVO_BROTLI_SOURCE}/c/dec/decode.c)
  message(FATAL_ERROR "no brotli source in ${MIVO_BROTLI_SOURCE}: run scripts/setup.sh")
endif()
file(GLOB brotli_sources ${MIVO_BROTLI_SOURCE}/c/common/*.c ${MIVO_BROTLI_SOURCE}/c/dec/*.c)
add_library(brotli_decoder STATIC ${brotli_sources})
target_include_directories(brotli_decoder SYSTEM PUBLIC ${MIVO_BROTLI_SOURCE}/c/include)
# Someone else's code, kept as it is released: our warning flags are for our own sources.
set_property(TARGET brotli_decoder PROPERTY COMPILE_OPTIONS -O2)
