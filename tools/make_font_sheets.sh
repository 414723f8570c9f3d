#!/usr/bin/env bash
# Remakes the embedded font sheets, the nine metric tables and the small images from our own
# generators (DejaVu Sans from Debian's fonts-dejavu-core). Run by hand after changing a
# generator; commit what it writes. The font tests check the results.
set -euo pipefail
cd "$(dirname "$0")/.."

FONT=${FONT:-/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf}
BUILD=${BUILD:-build/release}
[ -f "$FONT" ] || { echo "ERROR: $FONT is missing (apt-get install fonts-dejavu-core)"; exit 1; }

cmake --build "$BUILD" --target ta_font_sheet_generator ta_resource_image_generator
"$BUILD/tools/ta_font_sheet_generator" "$FONT" resources ta_juce_helpers/opengl/fonts
"$BUILD/tools/ta_resource_image_generator" resources
