#!/usr/bin/env bash
# The folders are layers: a file includes headers of its own folder and of the folders before it in this
# order, never of a later one (the engine first, knowing nothing of the system; the main scene controller
# and the program last). A `tools/` program inside a folder is judged as that folder.
set -euo pipefail
cd "$(dirname "$0")/.."

order=(engine localisation core python blocks storage components sensors circuits deviceeditor robots classroom
       mainscene app)

# Includes that run against the order because the system needs them. One line each: the including file
# or folder (a path prefix), the included header or folder (a path prefix), and why.
allow=$(cat <<'EOF'
localisation/tolanguagespecific.cpp  core/vantormain.h   the blackboard's translation operations are defined beside the translation table
python/                  blocks/                     the Python runner and the block VM share one console, its input line and the editor's error view
components/partlibrary.cpp  sensors/                 the part library registers every type its items carry, the sensors among them
components/partlibrary.cpp  circuits/diagram/        the part library registers every type its items carry, the diagram parts among them
components/subcustom.cpp    circuits/diagram/        a downloaded part resets and reads the diagram parts it carries
storage/lands.cpp        components/partlibrary.h    the object stream makes a record's part from the part library
storage/sceneops.cpp     components/                 the stored-scene operations lay a scene's cables between the parts' connection points
storage/tools/           components/wire.h           vantor-scene prints the cables of a stored scene (it links the whole system)
blocks/tools/vantor-export.cpp  components/          the export harness builds its device from a device file (it links the parts and the main scene)
components/tools/        sensors/                    the device harness places probes and bricks (it links the whole part library)
EOF
)

# server/ stands apart: the engine and storage's wire code (the request framing, scrambler, compressor and
# object-stream codec that vantor_storage_wire builds), nothing else of the system; no system folder
# includes it.
server_may='^(engine|server)/|^storage/(framing|scrambler|stringcompressor|landscodec)\.h$'

allowed() {  # file header
  local from to _
  while read -r from to _; do
    [ -n "$from" ] || continue
    if [[ "$1" == "$from"* && "$2" == "$to"* ]]; then return 0; fi
  done <<<"$allow"
  return 1
}

fails=0
report() {  # file line header why
  echo "check-layers: $1:$2: includes \"$3\": $4" >&2
  fails=$((fails + 1))
}

# Every quoted or angled include, in the folders given, of a header under one of the top folders named.
scan() {  # "top|top|..." folders...
  local tops=$1; shift
  grep -rnE --include='*.cpp' --include='*.h' --include='*.inc' --include='*.hpp' --include='*.cc' \
    "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($tops)/" "$@" 2>/dev/null || true
}
header_of() { sed -E 's/^[^<"]*[<"]([^>"]+)[>"].*$/\1/' <<<"$1"; }

for ((i = 0; i < ${#order[@]}; i++)); do
  dir=${order[$i]}
  [ -d "$dir" ] || continue
  later="$(IFS='|'; echo "${order[*]:i+1}")"
  later=${later:+$later|}server
  while IFS= read -r hit; do
    [ -n "$hit" ] || continue
    file=${hit%%:*}; rest=${hit#*:}; line=${rest%%:*}
    header=$(header_of "${rest#*:}")
    top=${header%%/*}
    if [ "$top" = server ]; then
      report "$file" "$line" "$header" "server/ is a program of its own"
    elif ! allowed "$file" "$header"; then
      report "$file" "$line" "$header" "$top/ comes after $dir/ in the layer order"
    fi
  done < <(scan "$later" "$dir")
done

if [ -d server ]; then
  while IFS= read -r hit; do
    [ -n "$hit" ] || continue
    file=${hit%%:*}; rest=${hit#*:}; line=${rest%%:*}
    header=$(header_of "${rest#*:}")
    [[ "$header" =~ $server_may ]] || report "$file" "$line" "$header" "server/ shares only the engine and storage's wire code"
  done < <(scan "$(IFS='|'; echo "${order[*]}")" server)
fi

if [ "$fails" -gt 0 ]; then
  echo "check-layers: $fails include(s) against the layer order: ${order[*]}" >&2
  exit 1
fi
