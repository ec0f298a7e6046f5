#!/bin/sh
# The Windows launcher at the display's scale under Wine. Wine takes its DPI from
# HKCU\Control Panel\Desktop\LogPixels when it starts: each DPI gets a Wine prefix of its own.
# The display is Xvfb.
#
#   - the screenshot of a demo screen: 1100 x 674 at 96 DPI, 1650 x 1011 at 144 (150 %), and
#     its text as sharp: glyph edges as narrow at 150 % as at 100 %, where the 100 % picture
#     stretched to 150 % (what Windows shows of a program unaware of the scale) has them wider;
#   - the window's size, the launcher's own size on top of the display's scale, within the
#     display; the icon it shows (the .exe's at the system's icon size, then the ROM's banner);
#     clicks where the scaled window draws its buttons;
#   - vlmr-tests.exe's WindowDpi tests at each DPI.
#
# Usage: dpi_wine.sh BUILD_DIR REPOSITORY (tools/test-windows.sh runs it)
set -u
build=$1
repo=$2
work=$(mktemp -d)
. "$repo/tests/win32/wine_display.sh"
trap finish EXIT

sh "$repo/tools/make_sample.sh" --windows "$build/sample" "$work/sample" \
    "$build/vlmr-launcher.exe" >/dev/null 2>&1 || { echo "FAIL: no sample project"; exit 1; }
game="$work/sample/game"
export VLMR_UPDATE_SOURCE="$(winpath "$work/no-source")"

# --- the screenshot at 100 % and at 150 % ---
echo "step: screenshots at 96 and 144 DPI"
start_display 1920x1200
for dpi in 96 144; do
    use_dpi "$dpi"
    (cd "$game" && VLMR_LAUNCHER_DEMO=base VLMR_LAUNCHER_SHOT="shot-$dpi.png" \
        timeout 600 "$wine" vlmr-launcher.exe) >>"$work/launcher.log" 2>&1 ||
        fail "no screenshot at $dpi DPI"
done
size96=$(identify -format '%wx%h' "$game/shot-96.png" 2>/dev/null)
size144=$(identify -format '%wx%h' "$game/shot-144.png" 2>/dev/null)
echo "screenshot sizes: $size96 at 96 DPI, $size144 at 144 DPI"
[ "$size96" = 1100x674 ] || fail "the 96 DPI screenshot is $size96, not 1100x674"
[ "$size144" = 1650x1011 ] || fail "the 144 DPI screenshot is $size144, not 1650x1011"
if [ "$size96" = 1100x674 ] && [ "$size144" = 1650x1011 ]; then
    convert "$game/shot-96.png" -filter Triangle -resize 1650x1011! "$work/stretched.png"
    edge96=$(/usr/bin/python3 "$repo/tests/win32/wine_pixels.py" edge-width "$game/shot-96.png")
    edge144=$(/usr/bin/python3 "$repo/tests/win32/wine_pixels.py" edge-width "$game/shot-144.png")
    edge_stretched=$(/usr/bin/python3 "$repo/tests/win32/wine_pixels.py" edge-width "$work/stretched.png")
    echo "glyph edge width (pixels, edges counted): 100 % $edge96, 150 % $edge144," \
        "100 % stretched to 150 % $edge_stretched"
    # Sharp: no wider than at 100 % (a fifth more at most); the stretched picture shows that
    # the measure sees a stretch.
    awk -v a="${edge96%% *}" -v b="${edge144%% *}" 'BEGIN { exit !(b <= a * 1.2) }' ||
        fail "the text at 150 % is blurred: edges ${edge144%% *} px against ${edge96%% *} px at 100 %"
    awk -v a="${edge96%% *}" -v s="${edge_stretched%% *}" 'BEGIN { exit !(s >= a * 1.3) }' ||
        fail "the edge measure doesn't see a stretch (${edge_stretched%% *} px)"
fi

# --- the window: its size, its icon, clicks ---
# DPI, display, launcher.ini size, the window in pixels ("fits": within the display, in the
# layout's shape), the icon size the system shows (SM_CXICON at that DPI).
echo "step: the window's size with the launcher's size on top of the display's scale"
for row in "96 2880x1800 0 1650x1011 32x32" "96 2880x1800 100 1100x674 -" \
    "144 2880x1800 0 2063x1263 48x48" "144 2880x1800 100 1650x1011 -" \
    "144 2880x1800 150 2063x1263 -" "144 1600x1000 0 fits -"; do
    # shellcheck disable=SC2086
    set -- $row
    dpi=$1 display=$2 size=$3 want=$4 icon=$5
    use_dpi "$dpi"
    start_display "$display"
    rm -f "$game/launcher.ini"
    [ "$size" = 0 ] || printf 'size = %s\r\n' "$size" >"$game/launcher.ini"
    if ! start_launcher "$game/vlmr-launcher.exe" base; then
        fail "no window at $dpi DPI on $display (size $size)"
        stop_launcher
        continue
    fi
    got=$(shown window | cut -d' ' -f2)
    echo "$dpi DPI, display $display, size $size: window $got"
    if [ "$want" = fits ]; then
        gw=${got%x*} gh=${got#*x} dw=${display%x*} dh=${display#*x}
        [ "$gw" -le "$dw" ] && [ "$gh" -le "$dh" ] || fail "the window $got is larger than $display"
        awk -v w="$gw" -v h="$gh" 'BEGIN { r = w / h / (1100 / 674); exit !(r > 0.99 && r < 1.01) }' ||
            fail "the window $got lost the layout's shape"
    else
        [ "$got" = "$want" ] || fail "$dpi DPI, $display, size $size: window $got, not $want"
    fi
    if [ "$icon" != - ]; then
        xprop -id "$wid" -notype -f _NET_WM_ICON 32c _NET_WM_ICON >"$work/icon.txt" 2>&1
        /usr/bin/python3 "$repo/tests/win32/wine_pixels.py" icon-match "$build/vlmr-launcher.ico" \
            "$work/icon.txt" >"$work/icons.txt" 2>&1
        echo "icons shown (size, difference from the .ico's): $(tr '\n' ';' <"$work/icons.txt")"
        grep -q "^$icon " "$work/icons.txt" || fail "no $icon icon shown at $dpi DPI"
        awk '$2 != "-" && ($2 > 2 || $3 > 16) { bad = 1 } END { exit bad }' "$work/icons.txt" ||
            fail "the window's icon is not the .exe's: $(cat "$work/icons.txt")"
    fi
    stop_launcher
done

echo "step: clicks where the window at 150 % draws its buttons"
use_dpi 144
start_display 2880x1800
printf 'size = 100\r\n' >"$game/launcher.ini"
if start_launcher "$game/vlmr-launcher.exe" base; then
    click() { xdotool mousemove --window "$wid" "$(($1 * 3 / 2))" "$(($2 * 3 / 2))" click 1; }
    click 779 31
    wait_for 'shown screen | grep -q "lang_menu=1"' "$SHORT" || fail "the language menu didn't open"
    click 779 136
    wait_for 'shown screen | grep -q "lang_menu=0 .*lang=3"' "$SHORT" ||
        fail "German wasn't chosen: $(shown screen)"
    click 104 609
    wait_for 'shown screen | grep -q "options=1"' "$SHORT" || fail "the options didn't open"
else
    fail "no window for the clicks"
fi
stop_launcher

echo "step: a new size lands centred at once"
# The window's place and size on the X screen, "X Y W H".
geometry() {
    xwininfo -id "$wid" 2>/dev/null | awk '/Absolute upper-left X/ { x = $4 }
        /Absolute upper-left Y/ { y = $4 } /Width:/ { w = $2 } /Height:/ { h = $2 }
        END { print x, y, w, h }'
}
# GEOMETRY DISPLAY: the window "X Y W H" is centred on the display "WxH", to a pixel.
centred() {
    echo "$1" | awk -v d="$2" '{ split(d, s, "x"); dx = $1 - (s[1] - $3) / 2
        dy = $2 - (s[2] - $4) / 2; exit !(dx * dx <= 1 && dy * dy <= 1) }'
}
# DPI, display: the options' size row takes the window from 100 % to 125 %, re-centred.
for row in "96 1920x1200" "144 2880x1800"; do
    set -- $row
    use_dpi "$1"
    start_display "$2"
    printf 'size = 100\r\n' >"$game/launcher.ini"
    if start_launcher "$game/vlmr-launcher.exe" base; then
        before=$(shown window)
        click() { xdotool mousemove --window "$wid" "$(($1 * $dpi / 96))" "$(($2 * $dpi / 96))" click 1; }
        dpi=$1
        click 104 609
        wait_for 'shown screen | grep -q "options=1"' "$SHORT" || fail "$1 DPI: the options didn't open"
        # Every place the window shows on its way, until the new size is drawn.
        rm -f "$work/places"
        (while [ ! -e "$work/places.stop" ]; do geometry >>"$work/places"; done) &
        sampler=$!
        click 425 360
        wait_for '[ "$(shown window)" != "$before" ]' "$SHORT" || fail "$1 DPI: the size didn't change"
        # sampled until the window has come to rest at its place (the check below says where)
        screen_size=$2
        wait_for 'centred "$(geometry)" "$screen_size"' "$SHORT"
        touch "$work/places.stop"
        wait "$sampler"
        rm -f "$work/places.stop"
        last=$(geometry)
        echo "$1 DPI, display $2: $(uniq "$work/places" | tr '\n' ';')"
        # centred on the display (to a pixel), and never at the new size anywhere else
        centred "$last" "$2" || fail "$1 DPI: the window at $last isn't centred on $2"
        awk -v last="$last" '{ split(last, l, " ") } $3 == l[3] && $4 == l[4] &&
            ($1 != l[1] || $2 != l[2]) { bad = 1 } END { exit bad }' "$work/places" ||
            fail "$1 DPI: the window showed at its new size before its place: $(uniq "$work/places" | tr '\n' ';')"
    else
        fail "$1 DPI: no window for the new size"
    fi
    stop_launcher
done

echo "step: the ROM's banner replaces the .exe's icon"
mkdir -p "$game/data"
cp "$work/sample/sample-rom/velmora.nds" "$game/data/vlmr.nds"
use_dpi 96
rm -f "$game/launcher.ini"
if start_launcher "$game/vlmr-launcher.exe" base; then
    xprop -id "$wid" -notype -f _NET_WM_ICON 32c _NET_WM_ICON >"$work/icon.txt" 2>&1
    /usr/bin/python3 "$repo/tests/win32/wine_pixels.py" icon-match "$build/vlmr-launcher.ico" \
        "$work/icon.txt" >"$work/icons.txt" 2>&1
    echo "icons shown with a ROM: $(tr '\n' ';' <"$work/icons.txt")"
    /usr/bin/python3 "$repo/tests/win32/wine_pixels.py" icon-match "$game/data/vlmr.nds" \
        "$work/icon.txt" >"$work/banner.txt" 2>&1
    echo "the same against the ROM's banner: $(tr '\n' ';' <"$work/banner.txt")"
    awk '$2 != "-" && $2 <= 2 { same = 1 } END { exit same }' "$work/icons.txt" ||
        fail "the .exe's icon is still shown with a ROM: $(cat "$work/icons.txt")"
    grep -q '^32x32 ' "$work/banner.txt" &&
        awk '$2 != "-" && ($2 > 2 || $3 > 16) { bad = 1 } END { exit bad }' "$work/banner.txt" ||
        fail "the window doesn't show the ROM's banner: $(cat "$work/banner.txt")"
else
    fail "no window with a ROM"
fi
stop_launcher
rm -rf "$game/data"

echo "step: vlmr-tests.exe's window tests at 96 and 144 DPI"
for dpi in 96 144; do
    use_dpi "$dpi"
    (cd "$repo" && VLMR_TEST_WIN_DPI=$dpi "$wine" "$build/vlmr-tests.exe" \
        --gtest_filter='WindowDpi.*' --gtest_brief=1) </dev/null >"$work/gtest.txt" 2>&1 ||
        { fail "WindowDpi at $dpi DPI"; cat "$work/gtest.txt"; }
    echo "$dpi DPI: $(grep -E '^\[  (PASSED|FAILED|SKIPPED)' "$work/gtest.txt" | tr '\n' ' ')"
    ! grep -q '^\[  SKIPPED' "$work/gtest.txt" || fail "WindowDpi skipped at $dpi DPI"
done

report "the display's scale under Wine"
