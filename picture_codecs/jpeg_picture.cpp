#include "picture_codecs/jpeg_picture.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>

namespace tolvex {
namespace {

// The library reports a fatal fault by calling error_exit, which must not
// return: it jumps back to the decode with the library's message.
struct ErrorJump {
  jpeg_error_mgr manager;
  std::jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JumpBack(j_common_ptr info) {
  auto* error = reinterpret_cast<ErrorJump*>(info->err);
  (*info->err->format_message)(info, error->message);
  std::longjmp(error->back, 1);
}

void Quiet(j_common_ptr, int) {}  // warnings (a damaged but readable file) are not shown

// The decode itself, kept free of C++ objects with destructors, since a
// fault jumps out of it.
bool Decode(jpeg_decompress_struct& info, ErrorJump& error, std::span<const std::uint8_t> bytes,
            Picture& picture, Status& status) {
  if (setjmp(error.back)) return false;
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  status = CheckPictureSize(info.image_width, info.image_height);
  if (!status) return true;
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  picture = BlankPicture(info.output_width, info.output_height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(
        picture.pixels.data() + std::size_t{info.output_scanline} * info.output_width);
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  return true;
}

}  // namespace

bool LooksLikeJpeg(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

PictureRead DecodeJpeg(std::span<const std::uint8_t> bytes) {
  jpeg_decompress_struct info{};
  ErrorJump error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JumpBack;
  error.manager.emit_message = Quiet;
  PictureRead read;
  if (!Decode(info, error, bytes, read.picture, read.status)) {
    read = {{}, Failure(std::string("JPEG ") + error.message)};
  }
  jpeg_destroy_decompress(&info);
  return read;
}

}  // namespace tolvex
