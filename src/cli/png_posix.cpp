// The libpng edge of --glyph-sheet: the picture written into memory, so that the file is put in
// place whole or not at all.
#include <png.h>

#include <csetjmp>

#include "cli/png.h"

namespace quwei::cli {
namespace {

struct Sink {
  std::string* png;
  std::string error;
};

void Append(png_structp writer, png_bytep data, png_size_t size) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(writer));
  sink->png->append(reinterpret_cast<const char*>(data), size);
}

void NoFlush(png_structp) {}

void OnError(png_structp writer, png_const_charp message) {
  auto* sink = static_cast<Sink*>(png_get_error_ptr(writer));
  sink->error = message ? message : "libpng failed";
  png_longjmp(writer, 1);
}

void OnWarning(png_structp, png_const_charp) {}

}  // namespace

bool EncodePng(const RgbImage& image, std::string& png, std::string& error) {
  png.clear();
  Sink sink{&png, {}};
  png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnError, OnWarning);
  if (writer == nullptr) {
    error = "libpng cannot start";
    return false;
  }
  png_infop info = png_create_info_struct(writer);
  // Nothing with a destructor lives between here and the end: a libpng error jumps back here.
  if (info == nullptr || setjmp(png_jmpbuf(writer))) {
    png_destroy_write_struct(&writer, &info);
    error = sink.error.empty() ? "libpng failed" : sink.error;
    return false;
  }
  png_set_write_fn(writer, &sink, Append, NoFlush);
  png_set_IHDR(writer, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(writer, info);
  for (int row = 0; row < image.height; ++row) {
    png_write_row(writer, image.rgb.data() + static_cast<std::size_t>(row) *
                                                 static_cast<std::size_t>(image.width) * 3);
  }
  png_write_end(writer, info);
  png_destroy_write_struct(&writer, &info);
  return true;
}

}  // namespace quwei::cli
