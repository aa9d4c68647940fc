#!/bin/sh
# The seeds of fuzz-picture_decode, one small picture of every input kind,
# made with ImageMagick from one 8 x 6 gradient with a dot.
set -e
convert -size 8x6 gradient:red-blue -fill yellow -draw "point 3,2" src.png
convert src.png PNG24:png_rgb
convert src.png -colors 4 PNG8:png_palette
convert src.png -alpha set -channel A -evaluate set 50% +channel PNG32:png_alpha
convert src.png -quality 80 JPEG:jpeg
convert src.png -interlace Plane -quality 80 JPEG:jpeg_progressive
convert src.png GIF:gif
convert src.png \( src.png -negate \) -loop 0 GIF:gif_two_frames
convert src.png -colors 2 -type Palette -compress None BMP3:bmp1
convert src.png -colors 16 -type Palette -compress None BMP3:bmp4
convert src.png -colors 16 -compress RLE BMP3:bmp8_rle
convert src.png -define bmp:subtype=RGB565 BMP:bmp16
convert src.png -type TrueColor BMP3:bmp24
convert src.png -alpha on -define bmp:format=bmp4 BMP:bmp32_fields
convert src.png -colors 16 BMP2:bmp_core
rm src.png
