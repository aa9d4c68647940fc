#include "picture_codecs/gif_picture.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace tolvex {
namespace {

struct Reader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

int ReadFromMemory(GifFileType* gif, GifByteType* to, int length) {
  auto* reader = static_cast<Reader*>(gif->UserData);
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)),
                                              reader->bytes.size() - reader->at);
  std::memcpy(to, reader->bytes.data() + reader->at, n);
  reader->at += n;
  return static_cast<int>(n);
}

struct GifClose {
  GifFileType* gif;
  ~GifClose() {
    int error = 0;
    if (gif != nullptr) DGifCloseFile(gif, &error);
  }
};

Status Problem(int error) {
  const char* text = GifErrorString(error);
  return Failure(std::string("GIF ") + (text != nullptr ? text : "cannot be read"));
}

// The transparent index of a graphic control block, or -1.
int TransparentIndex(const GifByteType* block) {
  if (block == nullptr || block[0] < 4) return -1;
  return (block[1] & 0x01) ? block[4] : -1;
}

Status ReadFrame(GifFileType* gif, int transparent, PictureRead& read) {
  const GifImageDesc& frame = gif->Image;
  const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
  if (map == nullptr) return Failure("GIF frame has no colour table");
  if (frame.Width <= 0 || frame.Height <= 0) return Failure("GIF frame holds no pixels");
  if (Status size = CheckPictureSize(static_cast<std::uint64_t>(frame.Width),
                                     static_cast<std::uint64_t>(frame.Height));
      !size)
    return size;
  const bool on_screen =
      gif->SWidth > 0 && gif->SHeight > 0 && CheckPictureSize(gif->SWidth, gif->SHeight).ok;
  const std::uint32_t width = on_screen ? gif->SWidth : frame.Width;
  const std::uint32_t height = on_screen ? gif->SHeight : frame.Height;
  const int left = on_screen ? frame.Left : 0, top = on_screen ? frame.Top : 0;
  Picture& p = read.picture;
  p = BlankPicture(width, height);
  std::vector<std::uint8_t> indices(p.pixels.size(), 0);
  std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
  // Interlaced frames store rows in four passes.
  static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  std::vector<int> rows;
  if (frame.Interlace) {
    for (int pass = 0; pass < 4; ++pass)
      for (int y = kStart[pass]; y < frame.Height; y += kStep[pass]) rows.push_back(y);
  } else {
    for (int y = 0; y < frame.Height; ++y) rows.push_back(y);
  }
  bool exact = left == 0 && top == 0 && static_cast<std::uint32_t>(frame.Width) == width &&
               static_cast<std::uint32_t>(frame.Height) == height;
  for (const int y : rows) {
    if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) return Problem(gif->Error);
    const std::int64_t sy = std::int64_t{top} + y;
    if (sy < 0 || sy >= height) continue;
    for (int x = 0; x < frame.Width; ++x) {
      const std::int64_t sx = std::int64_t{left} + x;
      if (sx < 0 || sx >= width) continue;
      const int index = line[static_cast<std::size_t>(x)];
      const std::size_t at = static_cast<std::size_t>(sy) * width + static_cast<std::size_t>(sx);
      if (index == transparent || index >= map->ColorCount) {
        exact = false;
        continue;
      }
      const GifColorType& c = map->Colors[index];
      p.pixels[at] = {c.Red, c.Green, c.Blue};
      indices[at] = static_cast<std::uint8_t>(index);
    }
  }
  if (exact) {
    for (int i = 0; i < map->ColorCount; ++i)
      p.palette.push_back({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
    p.indices = std::move(indices);
  }
  return Ok();
}

}  // namespace

bool LooksLikeGif(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 6 && std::memcmp(bytes.data(), "GIF8", 4) == 0;
}

PictureRead DecodeGif(std::span<const std::uint8_t> bytes) {
  Reader reader{bytes};
  int error = 0;
  const GifClose gif{DGifOpen(&reader, ReadFromMemory, &error)};
  if (gif.gif == nullptr) return {{}, Problem(error)};
  int transparent = -1;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.gif, &record) == GIF_ERROR) return {{}, Problem(gif.gif->Error)};
    if (record == TERMINATE_RECORD_TYPE) return {{}, Failure("GIF holds no frame")};
    if (record == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif.gif) == GIF_ERROR) return {{}, Problem(gif.gif->Error)};
      PictureRead read;
      read.status = ReadFrame(gif.gif, transparent, read);
      if (!read.status) read.picture = {};
      return read;
    }
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.gif, &code, &block) == GIF_ERROR)
        return {{}, Problem(gif.gif->Error)};
      if (code == GRAPHICS_EXT_FUNC_CODE) transparent = TransparentIndex(block);
      while (block != nullptr)
        if (DGifGetExtensionNext(gif.gif, &block) == GIF_ERROR)
          return {{}, Problem(gif.gif->Error)};
    }
  }
}

}  // namespace tolvex
