#!/usr/bin/env bash
# Remakes the parts of fuzz-whole_run's seeds and the list that puts them
# together (compose: fuzz/seeds.sh makes each seed of its parts):
#   fuzz/corpus/whole_run/recipe.sh TEST_BUILD_DIR
# Images: twins of census images (the test-image builder's make-twin), the
# builder images of fuzz/corpus/image, and those made of them by tolvex
# itself (logos of each form, odd microcode modules); payloads: those of the
# option and picture seeds, the builder's sample updates, DOS programs
# wrapped around them, and the first bytes of other picture formats.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
corpus=$(dirname "$here")
build=$(cd "${1:?usage: recipe.sh TEST_BUILD_DIR}" && pwd)
parts="$here/parts"
rm -rf "$parts"
mkdir -p "$parts"

# Twins with ACPI tables, an EPA logo, microcode, group code, two PCI ROMs,
# a VSA driver and LOGO1.
for twin in image-002 image-032 image-035; do
  "$build/tests/support/make-twin" "$twin" "$parts/$twin"
done
"$build/tests/support/make-sample" --updates "$parts/updates"

# The file of a one-option seed of fuzz-option (fuzz/option_forms.h): after
# the three bytes of the run and the option's index, its 16-bit length.
payload() {
  local seed="$corpus/option/$1" length
  length=$(od -An -tu2 -j4 -N2 "$seed" | tr -d ' ')
  head -c $((6 + length)) "$seed" | tail -c "$length" >"$parts/$2"
}
payload add-vga-new-device vga
payload add-pci pci
payload add-isa isa
payload add-logo-bmp logo-bmp
payload add-epa-bmp epa-bmp
payload add-mib-text mib
payload add-cpucode cpucode
payload add-acpi acpi
payload add-acpitbl acpitbl
payload add-oem-ready-made module
payload add-boot-vga boot-vga

# A DOS program around a payload: "MZ", its header two paragraphs long.
program() {
  { printf 'MZ\0\0\0\0\0\0\2\0'; head -c 22 /dev/zero; cat "$parts/$1"; } >"$parts/$2"
}
program cpucode cpucode-exe
program acpitbl acpitbl-exe
program epa-bmp epa-exe
program mib hpc-exe
program vga vga-exe

# Pictures: the BMPs of the conversion seeds (after their option byte).
for bmp in logo16_options logo256_small tagged256 epa16; do
  tail -c +2 "$corpus/convert_bitmap/$bmp" >"$parts/$bmp"
done
# BMPs no logo is made of: 24 bits per pixel, run-length rows, cut short.
patch_bmp() {
  cp "$parts/logo256_small" "$parts/$1"
  printf "$3" | dd of="$parts/$1" bs=1 seek="$2" conv=notrunc 2>/dev/null
}
patch_bmp bmp-24-bit 28 '\x18'
patch_bmp bmp-rle 30 '\x01'
head -c 60 "$parts/logo256_small" >"$parts/bmp-short"
program bmp-24-bit epa-exe-bad
program logo256_small epa-exe-256
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR' >"$parts/png"
printf 'GIF89a\1\0\1\0' >"$parts/gif"
printf '\xff\xd8\xff\xe0\0\x10JFIF' >"$parts/jpeg"
: >"$parts/empty"
printf 'MZ\0\0\0\0\0\0\2\0' >"$parts/bare-exe"

# Images changed by tolvex: a logo of each form, a microcode module put in
# as /other, one of no whole number of updates, one of a single update.
derive() {
  local from=$1 to=$2
  shift 2
  cp "$corpus/$from" "$parts/$to"
  (cd "$parts" && "$build/cli/tolvex" "$to" "$@" /err >/dev/null)
}
derive whole_run/parts/image-002 logo16 /logo logo16_options
derive whole_run/parts/image-002 logo256 /logo logo256_small
derive whole_run/parts/image-002 logo-tagged /logo tagged256
derive whole_run/parts/image-002 microcode-two /other 4001:0 cpucode
derive image/128k-plain microcode-odd /cpucode mib
head -c 2048 "$parts/updates" >"$parts/update-one"
derive image/128k-plain microcode-one /cpucode update-one
rm "$parts/update-one"
# Six VGA ROMs of as many devices (the device ID of the PCI data, at 1Ch,
# changed; the add corrects the copy's sum), eight ISA ROMs (each with a
# byte of its own).
vgas=()
for device in 1 2 3 4 5; do
  cp "$parts/vga" "$parts/vga-$device"
  printf "\\x$device" | dd of="$parts/vga-$device" bs=1 seek=$((0x1c + 6)) conv=notrunc 2>/dev/null
  vgas+=(/vga "vga-$device")
done
cp "$corpus/image/256k-block-microcode" "$parts/vga-full"
(cd "$parts" && "$build/cli/tolvex" --fix-rom-checksum vga-full "${vgas[@]}" /err >/dev/null)
rm "$parts"/vga-[1-5]
isas=()
for n in 1 2 3 4 5 6 7; do
  cp "$parts/isa" "$parts/isa-$n"
  printf "\\x$n" | dd of="$parts/isa-$n" bs=1 seek=$((0x100)) conv=notrunc 2>/dev/null
  isas+=(/isa "isa-$n" "$(printf '%X' $((0xC800 + n * 0x400)))")
done
cp "$corpus/image/256k-block-microcode" "$parts/isa-full"
(cd "$parts" && "$build/cli/tolvex" --fix-rom-checksum isa-full "${isas[@]}" /err >/dev/null)
rm "$parts"/isa-[1-7]
# A ninth ISA ROM, and a ROM of a mass storage controller (class 01h).
cp "$parts/isa" "$parts/isa-9"
printf '\x09' | dd of="$parts/isa-9" bs=1 seek=$((0x100)) conv=notrunc 2>/dev/null
cp "$parts/vga" "$parts/storage-rom"
printf '\x01' | dd of="$parts/storage-rom" bs=1 seek=$((0x1c + 0x0f)) conv=notrunc 2>/dev/null
cp "$corpus/image/256k-block-microcode" "$parts/microcode-updated"
(cd "$parts" && "$build/cli/tolvex" --microcode-add updates microcode-updated >/dev/null)
# Damaged data: a byte of the stored OEM0 module (a CRC that does not
# match), of the packed VGA ROM and of the microcode module (streams that do
# not decode). The OEM0 module whole: a stored module to add as it is.
cp "$corpus/image/256k-block-microcode" "$parts/damaged"
dd if="$parts/damaged" of="$parts/stored-module" bs=1 skip=65998 count=$((66801 - 65998)) \
  2>/dev/null
for at in $((65998 + 200)) $((65536 + 200)) $((66801 + 200)); do
  printf '\x5a' | dd of="$parts/damaged" bs=1 seek="$at" conv=notrunc 2>/dev/null
done
cp "$parts/image-035" "$parts/summed"
(cd "$parts" && "$build/cli/tolvex" --rewrite-checksums summed >/dev/null)

# Ready-made modules that are not usable: a name byte changed (the header
# sum), the method, a data byte (the CRC), the header cut short.
bad_module() {
  cp "$parts/module" "$parts/$1"
  printf "$3" | dd of="$parts/$1" bs=1 seek="$2" conv=notrunc 2>/dev/null
}
bad_module module-sum 24 'Q'
bad_module module-method 5 '9'
bad_module module-crc 60 '\x77'
head -c 20 "$parts/module" >"$parts/module-short"

for size in 0 1 2 3; do printf "\\x0$size" >"$parts/size-$size"; done

# The seeds: NAME, the words, the files' names, standard input, the size
# byte, then the image and payload parts (relative to fuzz/corpus).
: >"$here/compose"
seed() {
  local name=$1 words=$2 files=$3 input=$4
  shift 4
  printf '%s\n%s\n%b\0' "$words" "$files" "$input" >"$parts/$name.head"
  echo "$name whole_run/parts/$name.head $*" >>"$here/compose"
}
m=image/256k-block-microcode
t2=whole_run/parts/image-002
t32=whole_run/parts/image-032
t35=whole_run/parts/image-035
p=whole_run/parts
s1=$p/size-1

seed verify '--verify image.bin' '' '' $s1 $t2
seed verify-json '--verify --json image.bin' '' '' $s1 $m
seed listing 'image.bin /D' '' '' $s1 $t35
seed listing-last '_last=image /D' '' '' $s1 $t32
seed listing-json '--json image.bin /D' '' '' $s1 $t35
seed extract-all '--extract-all out image.bin' '' '' $s1 $t2
seed extract-all-json '--json --extract-all=out image.bin' '' '' $s1 $m
seed list-roms '--list-roms image.bin' '' '' $s1 $m
seed list-roms-json '--list-roms --json image.bin' '' '' $s1 $t32
seed diff '--diff image.bin other.bin' 'other.bin' '' $s1 $t2 $m
seed diff-json '--json --diff image.bin other.bin' 'other.bin' '' $s1 $m $t32
seed rewrite-checksums '--rewrite-checksums image.bin' '' '' $s1 $t35
seed rewrite-checksums-dry '--rewrite-checksums --dry-run --json image.bin' '' '' $s1 $m
# The pass with its document changes the image (a finding: the harness took it
# for the listing document).
seed rewrite-checksums-json '--rewrite-checksums --json image.bin' '' '' $s1 $t35
seed microcode-list '--microcode-list image.bin' '' '' $s1 $t2
seed microcode-list-json '--microcode-list --json image.bin' '' '' $s1 $m
seed microcode-add '--microcode-add updates.bin image.bin' 'updates.bin' '' $s1 $m $p/updates
seed microcode-add-json '--json --dry-run --force --microcode-add=u image.bin' 'u' '' \
  $s1 $t2 $p/updates
seed microcode-remove '--microcode-remove 0652 image.bin' '' '' $s1 $m
seed microcode-remove-json '--json --microcode-remove=0633/01 image.bin' '' '' $s1 $m
seed microcode-extract '--microcode-extract mc image.bin' '' '' $s1 $t2
seed microcode-extract-json '--json -n --microcode-extract mc image.bin' '' '' $s1 $m
seed dry-run-add '--dry-run image.bin /vga rom.bin /err' 'rom.bin' '' $s1 $m $p/vga
seed json-add '--json --no-wait image.bin /pci pci.rom /isa isa.rom D000 /err' \
  'pci.rom:2048 isa.rom' '' $s1 $t2 $p/pci $p/isa
seed json-release '--json image.bin /vga release /logo release /err' '' '' $s1 $m
seed add-logo 'image.bin /logo logo.bmp /mib mib.txt /err' 'logo.bmp:130 mib.txt' '' \
  $s1 $t35 $p/logo-bmp $p/mib
seed add-epa '--epa-form bitmap --logo-signature QZXY image.bin /epa e.bmp' 'e.bmp' '' \
  $s1 $t2 $p/epa-bmp
seed add-epa-cells '--epa-form cells image.bin /epa e.bmp /logo1 e.bmp /err' 'e.bmp' '' \
  $s1 $t35 $p/epa-bmp
seed add-other 'image.bin /other 4012:0 oem.bin /oem1 oem.bin /err' 'oem.bin' '' $s1 $t32 $p/module
seed add-group 'image.bin /group3 rom.bin /err' 'rom.bin' '' $s1 $t2 $p/pci
seed default-cpucode 'image.bin /cpucode' 'CPUCODE.EXE' '' $s1 $t2 $p/cpucode-exe
seed default-acpitbl 'image.bin /acpitbl' 'ACPITBL.EXE:800 DSDT.AML' '' \
  $s1 $t2 $p/acpitbl-exe $p/acpi
seed default-acpitbl-plain 'image.bin /acpitbl' 'ACPITBL.EXE:768 ACPITBL.BIN:512 DSDT.AML' \
  '' $s1 $t35 $p/acpitbl $p/acpi $p/acpi
seed default-acpi 'image.bin /acpi' 'ACPITBL.BIN' '' $s1 $t2 $p/acpi
seed default-epa 'image.bin /epa' 'ORVANEPA.EXE' '' $s1 $t2 $p/epa-exe
seed default-hpm 'image.bin /hpm /hpc' 'SMI.BIN:10 HPM.EXE' '' $s1 $m $p/mib $p/hpc-exe
seed default-ncr 'image.bin /ncr /vsa' 'i:\eprom\ncr307.rom:341 i:\eprom\vsa66.bin' '' \
  $s1 $m $p/module $p/module
seed default-logo 'image.bin /logo' 'i:\eprom\D4LOGO.BMP' '' $s1 $t32 $p/module
seed slot-release 'image.bin /pci release /err' '' 'B\n' $s1 $t32
seed slot-extract 'image.bin /pci extract /err' '' 'A\n\n' $s1 $t32
seed slot-extract-named 'image.bin /vga extract /pci extract /err' '' 'vga.out\nZ\n' $s1 $t32
seed slot-options '--slot B --output pci.out image.bin /pci extract' '' '' $s1 $t32
seed extract-all-kinds 'image.bin /cpucode extract /logo extract /oem0 extract /acpi extract' '' \
  '\n\n\n\n' $s1 $m
seed btvga 'image.bin /btvga vga.rom /err' 'vga.rom' '' size-2 image/512k-banked-boot-vga \
  $p/boot-vga
seed btvga-fix '--fix-rom-checksum image.bin /btvga vga.rom /vga vga.rom' 'vga.rom' '' \
  size-2 image/512k-banked-boot-vga $p/boot-vga
seed banked '--json image.bin /vga release' '' '' size-3 image/1m-banked
seed help '--help' '' '' $s1
seed version '-V' '' '' $s1
seed bad-option '--slot image.bin /D' '' '' $s1 $m
seed refused '--force --verify image.bin' '' '' $s1 $m
seed usage '' '' '' $s1
seed not-found 'missing.bin /D /err' '' '' $s1
seed logo-256-over-16 'image.bin /logo b.bmp /err' 'b.bmp' '' $s1 $p/logo16 $p/logo256_small
seed logo-16-over-256 'image.bin /logo b.bmp /logo release' 'b.bmp' '' $s1 $p/logo256 \
  $p/logo16_options
seed logo-over-tagged 'image.bin /logo b.bmp /logo extract' 'b.bmp' '\n' $s1 $p/logo-tagged \
  $p/logo256_small
seed logo-forms-verify '--verify image.bin' '' '' $s1 $p/logo16
seed logo-forms-json '--json image.bin' '' '' $s1 $p/logo256
seed logo-forms-all '--extract-all d image.bin' '' '' $s1 $p/logo-tagged
seed logo-png 'image.bin /logo p.png /epa p.gif /logo1 p.jpg /err' 'p.png:16 p.gif:10 p.jpg' '' \
  $s1 $p/logo16 $p/png $p/gif $p/jpeg
seed epa-no-cells 'image.bin /epa e.bmp /err' 'e.bmp' '' $s1 $m $p/epa16
seed microcode-two-remove '--microcode-remove 0665 image.bin' '' '' $s1 $p/microcode-two
seed microcode-two-list '--microcode-list image.bin' '' '' $s1 $p/microcode-two
seed microcode-odd-add '--microcode-add u image.bin' 'u' '' $p/size-0 $p/microcode-odd $p/updates
seed microcode-none '--microcode-remove 0652/02 image.bin' '' '' $p/size-0 image/128k-plain
seed microcode-none-add '--microcode-add u --json image.bin' 'u' '' $p/size-0 image/128k-plain \
  $p/updates
seed microcode-lower '--microcode-add u image.bin' 'u' '' $s1 $m $p/cpucode
seed microcode-extract-none '--microcode-extract x image.bin' '' '' $p/size-0 image/128k-plain
seed missing-payload 'image.bin /vga missing.rom /err' '' '' $s1 $m
seed unknown-word 'image.bin /vga rom.bin /bogus /err' 'rom.bin' '' $s1 $m $p/vga
seed bad-isa-address 'image.bin /isa isa.rom G000 /err' 'isa.rom' '' $s1 $m $p/isa
seed bad-other-id 'image.bin /other 12 oem.bin /err' 'oem.bin' '' $s1 $m $p/module
seed executable-payload 'image.bin /oem2 e.exe /oem4 b.exe /vga v.exe /err' \
  'e.exe:42 b.exe:10 v.exe' '' $s1 $m $p/hpc-exe $p/bare-exe $p/vga-exe
seed not-vga 'image.bin /vga m.txt /err' 'm.txt' '' $s1 $m $p/mib
long=$(printf 'n%.0s' {1..236}).bin
seed long-name "image.bin /oem3 $long /err" "$long" '' $s1 $m $p/mib
seed menu-end 'image.bin /pci release /err' '' '' $s1 $t32
seed slot-refused '--slot Z image.bin /pci extract /err' '' '' $s1 $t32
seed not-found-kinds 'image.bin /isa release /group5 release /vsa extract /err' '' '' $s1 $t2
seed no-image-name '/D /err' '' '' $s1
seed default-missing 'image.bin /cpucode' '' '' $s1 $t2
seed default-empty 'image.bin /epa' 'ORVANEPA.EXE' '' $s1 $t2 $p/empty
seed default-not-program 'image.bin /hpc' 'HPM.EXE' '' $s1 $t2 $p/mib
seed default-bare-program 'image.bin /cpucode' 'CPUCODE.EXE' '' $s1 $t2 $p/bare-exe
seed default-epa-text 'image.bin /epa' 'ORVANEPA.EXE' '' $s1 $t2 $p/hpc-exe
seed default-acpitbl-alone 'image.bin /acpitbl' 'ACPITBL.EXE' '' $s1 $t2 $p/acpitbl-exe
seed default-none 'image.bin /aha /fnt0' '' '' $s1 $t2
seed vga-seventh 'image.bin /vga v.rom /err' 'v.rom' '1\n' $s1 $p/vga-full $p/vga
seed isa-ninth '--fix-rom-checksum image.bin /isa i.rom /vga release /err' 'i.rom' '1\n3\n' $s1 $p/isa-full $p/isa-9
seed microcode-unchanged '--microcode-add u image.bin' 'u' '' $s1 $p/microcode-updated $p/updates
seed microcode-odd-list '--microcode-list --json image.bin' '' '' size-0 $p/microcode-odd
seed microcode-none-list '--microcode-list image.bin' '' '' size-0 image/128k-plain
seed microcode-no-layout '--microcode-list image.bin' '' '' size-0 image/128k-no-marker
seed microcode-refused '--microcode-list --force image.bin' '' '' $s1 $m
seed microcode-words '--microcode-extract d image.bin /D' '' '' $s1 $m
seed microcode-missing '--microcode-remove 0652 missing.bin' '' '' $s1
seed microcode-extract-clash '--microcode-extract f image.bin' 'f' '' $s1 $m
seed sums-right '--rewrite-checksums image.bin' '' '' $s1 $p/summed
seed sums-no-layout '--rewrite-checksums --json image.bin' '' '' size-0 image/128k-no-marker
seed sums-words '--rewrite-checksums image.bin /D' '' '' $s1 $m
seed diff-sizes '--diff image.bin other.bin' 'other.bin' '' $s1 $t2 image/128k-plain
seed diff-refused '--diff --verify image.bin other.bin' '' '' $s1 $m
seed diff-one '--diff image.bin' '' '' $s1 $m
seed extract-all-there '--extract-all dir image.bin' '' '' $s1 $m
seed extract-all-file '--extract-all f image.bin' 'f' '' $s1 $m
seed extract-all-words '--extract-all d image.bin /vga release' '' '' $s1 $m
seed list-roms-words '--list-roms image.bin /D x' '' '' $s1 $m
seed verify-words '--verify image.bin /vga x' '' '' $s1 $m
seed verify-last '--verify /D' '' '' $s1 $m
seed json-no-image '--json' '' '' $s1
seed json-last '_last=IMAGE --json /D' '' '' $s1 $t32
seed json-display '--json image.bin /vga rom.bin /D /btvga rom.bin /err' 'rom.bin' '' $s1 $m $p/vga
seed colour '--color=always -q image.bin /vga rom.bin /err' 'rom.bin' '' $s1 $m $p/vga
seed colour-never '--color=never --quiet --verify image.bin' '' '' $s1 $t2
seed colour-bad '--color=sometimes image.bin' '' '' $s1
seed stale-copy 'image.bin /vga release' '.image.bin.tolvex-AbC123' '' $s1 $m
seed output-dir '--output dir image.bin /vga extract /err' '' '' $s1 $m
seed output-given '--output v.rom image.bin /vga extract /err' 'v.rom' '' $s1 $m
seed image-is-dir 'dir /D' '' '' $s1
seed verify-dir '--verify --json dir' '' '' $s1
seed tab-name "image.bin /oem5 a$(printf '\t')b$(printf '\b')c.bin /err" "a$(printf '\t')b$(printf '\b')c.bin" '' $s1 $m $p/mib
seed vga-menu-digit 'image.bin /vga release /vga extract /err' '' '3\n9\n' $s1 $p/vga-full
seed isa-menu-digit 'image.bin /isa extract /isa release /err' '' '2\n\nb\n' $s1 $p/isa-full
seed pci-menu-lower 'image.bin /pci extract /err' '' 'b\nout.rom\n' $s1 $t32
seed damaged-extract 'image.bin /oem0 extract /vga extract /err' '' '\n\n' $s1 $p/damaged
seed damaged-verify '--verify image.bin' '' '' $s1 $p/damaged
seed damaged-all '--json --extract-all d image.bin' '' '' $s1 $p/damaged
seed damaged-release 'image.bin /oem0 release /vga release /err' '' '' $s1 $p/damaged
seed work-file-payload 'image.bin /vga FILE_BUF.BIN /err' 'FILE_BUF.BIN' '' $s1 $m $p/vga
seed work-file-image 'bios.rom /vga v.rom /err' 'bios.rom:262144 v.rom' '' $s1 $m $m $p/vga
seed image-as-payload 'image.bin /oem1 image.bin /err' '' '' $s1 $m
seed extract-over-image '--output image.bin image.bin /vga extract /err' '' '' $s1 $m
seed damaged-microcode '--microcode-list image.bin' '' '' $s1 $p/damaged
seed damaged-microcode-edit '--microcode-remove 0652 image.bin' '' '' $s1 $p/damaged
seed damaged-microcode-extract '--microcode-extract mc image.bin' '' '' $s1 $p/damaged
seed stored-module 'image.bin /oem0 s.mod /err' 's.mod' '' $s1 $t2 $p/stored-module
seed bad-modules 'image.bin /oem0 a /oem0 b /oem0 c /oem0 d /err' 'a:341 b:341 c:341 d' '' $s1 $t2 \
  $p/module-sum $p/module-method $p/module-crc $p/module-short
seed default-not-found 'image.bin /logo /acpi /vsa /hpm /err' '' '' $s1 $t2
seed bad-bmps 'image.bin /logo a.bmp /logo b.bmp /epa c.bmp /logo2 c.bmp /err' \
  'a.bmp:358 b.bmp:358 c.bmp' '' $s1 $p/logo256 $p/bmp-24-bit $p/bmp-rle $p/bmp-short
seed output-standard '--output - image.bin /vga extract /err' '' '' $s1 $m
seed output-standard-damaged '--output - image.bin /oem0 extract /err' '' '' $s1 $p/damaged
seed not-vga-class '--fix-rom-checksum image.bin /vga s.rom /err' 's.rom' '' $s1 $m $p/storage-rom
seed no-space 'image.bin /oem3 big.bin /err' 'big.bin' '' size-0 image/128k-plain $s1 $t2 $t32 $t35
seed microcode-last-removed '--microcode-remove 0665 image.bin' '' '' size-0 $p/microcode-one
seed default-epa-bad 'image.bin /epa' 'ORVANEPA.EXE' '' $s1 $t2 $p/epa-exe-bad
seed default-epa-256 'image.bin /epa' 'ORVANEPA.EXE' '' $s1 $t2 $p/epa-exe-256
sed -i "s| size-| $p/size-|" "$here/compose"
