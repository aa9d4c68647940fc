#!/usr/bin/env bash
# Remakes the parts of fuzz-whole_run's seeds and the list that puts them
# together (compose: fuzz/seeds.sh makes each seed of its parts):
#   fuzz/corpus/whole_run/recipe.sh TEST_BUILD_DIR
# Images: twins of census images (the test-image builder's make-twin) and
# the builder images of fuzz/corpus/image; payloads: those of the option
# seeds, the builder's sample updates, and DOS programs wrapped around them.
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

# The payload of an option seed: after its 4-byte head, 16-bit length.
payload() {
  local seed="$corpus/option/$1" length
  length=$(od -An -tu2 -j2 -N2 "$seed" | tr -d ' ')
  head -c $((4 + length)) "$seed" | tail -c "$length" >"$parts/$2"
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
sed -i "s| size-| $p/size-|" "$here/compose"
