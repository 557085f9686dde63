#!/usr/bin/env bash
# Checks which folder of src/ may include what; prints each breach and fails.
#  - FFmpeg headers only in media/ and join/FFJoin/, also not reached through
#    a project header: the rest of the program talks to the engine's calls.
#  - platform/ includes nothing from the folders above it.
#  - The engine (platform core media job cut join) includes nothing from ui/,
#    cli/ or tools/, and no widget, multimedia, D-Bus or network header.
#  - The interfaces jobs and dialogs talk through reach no widget header.
#  - Test doubles live in tests/, not in src/.
set -uo pipefail
src=${1:?usage: check_rooms.sh SRC_DIR}
cd "$src" || exit 2
failures=0
fail() { echo "$1"; failures=$((failures + 1)); }

# Project headers a file includes ("dir/name.h" from src/).
project_includes() { sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$1"; }
# Every file a file reaches through project includes, itself included.
declare -A reach_memo
reaches() {
    local start=$1
    if [[ -n ${reach_memo[$start]+x} ]]; then printf '%s\n' ${reach_memo[$start]}; return; fi
    local -A seen=([$start]=1)
    local queue=("$start") f inc
    while ((${#queue[@]})); do
        f=${queue[0]}; queue=("${queue[@]:1}")
        while read -r inc; do
            [[ -f $inc && -z ${seen[$inc]+x} ]] || continue
            seen[$inc]=1; queue+=("$inc")
        done < <(project_includes "$f")
    done
    reach_memo[$start]="${!seen[*]}"
    printf '%s\n' "${!seen[@]}"
}
system_includes() { sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<\([^>]*\)>.*/\1/p' "$1"; }

ffmpeg='^(libavformat|libavcodec|libavutil|libavfilter|libavdevice|libswscale|libswresample|libpostproc)/'
desktop='^(QtWidgets/|QtMultimedia/|QtDBus/|QtNetwork/)?(QApplication|QWidget|QDialog|QFrame|QLabel|QPushButton|QLineEdit|QComboBox|QMessageBox|QFileDialog|QLayout|QBoxLayout|QHBoxLayout|QVBoxLayout|QGridLayout|QProgressBar|QRadioButton|QToolButton|QCheckBox|QSlider|QListWidget|QTextEdit|QPlainTextEdit|QAbstractSpinBox|QStyle|QAction|QAudioSink|QAudioDevice|QMediaDevices|QAudioFormat|QDBus[A-Za-z]*|QNetwork[A-Za-z]*|QTcpSocket)$'

mapfile -t files < <(find platform core media job cut join ui cli app tools -name '*.cpp' -o -name '*.h' 2>/dev/null | sort)

for f in "${files[@]}"; do
    case $f in media/* | join/FFJoin/*) ;; *)
        for r in $(reaches "$f"); do
            if system_includes "$r" | grep -Eq "$ffmpeg"; then
                if [[ $r == "$f" ]]; then fail "$f: includes an FFmpeg header"
                else fail "$f: reaches an FFmpeg header through $r"; fi
            fi
        done ;;
    esac
    case $f in platform/*)
        project_includes "$f" | grep -Eq '^(core|media|job|cut|join|ui|cli|app|tools)/' \
            && fail "$f: platform/ includes from a folder above it" ;;
    esac
    case $f in platform/* | core/* | media/* | job/* | cut/* | join/*)
        project_includes "$f" | grep -Eq '^(ui|cli|app|tools)/' \
            && fail "$f: the engine includes from ui/, cli/, app/ or tools/"
        system_includes "$f" | grep -Eq "$desktop" \
            && fail "$f: the engine includes a widget, multimedia, D-Bus or network header" ;;
    esac
done

for iface in core/IProgressPanel.h join/IJoinOptionsQuery.h ui/core/EncodingSettingsEditor.h; do
    [[ -f $iface ]] || { fail "$iface: missing"; continue; }
    for r in $(reaches "$iface"); do
        system_includes "$r" | grep -Eq "$desktop" && fail "$iface: reaches a widget header through $r"
        [[ $r == ui/* && $r != "$iface" ]] && fail "$iface: reaches the widget library through $r"
    done
done

find . -path '*/fakes/*' -o -name 'Fake*' -o -name '*Doubles.h' | grep -q . \
    && fail "test doubles found in src/: $(find . -path '*/fakes/*' -o -name 'Fake*' -o -name '*Doubles.h' | tr '\n' ' ')"

if ((failures)); then
    echo "$failures breach(es) of the source rooms"
    exit 1
fi
echo "source rooms respected (${#files[@]} files)"
