#!/usr/bin/env bash
# Publishes a school's feed for Tidelark: writes the index feed.json of the files
# in the feed folder and signs it with the school's Ed25519 key.
#
#   publish.sh --make-key KEYDIR        makes KEYDIR/school.key (keep it in the office,
#                                       never on the web server) and KEYDIR/school.pub
#                                       (copy it to every computer)
#   publish.sh FOLDER KEY [MINUTES]     indexes days.json, bell.json, notices.json and
#                                       timetables/*.yaml (those present) in FOLDER, with
#                                       the poll interval in minutes (default 30, at least 10),
#                                       and signs the index with KEY
#
# Needs openssl (3.0 or later), sha256sum, stat and date. FOLDER is what the web
# server serves; copy it there as it is (feed.json and feed.json.sig last).
set -euo pipefail

fail() {
    echo "publish.sh: $*" >&2
    exit 1
}

if [[ ${1:-} == --make-key ]]; then
    dir=${2:?usage: publish.sh --make-key KEYDIR}
    mkdir -p "$dir"
    [[ -e $dir/school.key ]] && fail "$dir/school.key already exists; a new key would lock out every computer"
    (umask 077 && openssl genpkey -algorithm ed25519 -out "$dir/school.key")
    openssl pkey -in "$dir/school.key" -pubout -out "$dir/school.pub"
    echo "made $dir/school.key (keep it secret) and $dir/school.pub (for every computer)"
    exit 0
fi

folder=${1:?usage: publish.sh FOLDER KEY [MINUTES]}
key=${2:?usage: publish.sh FOLDER KEY [MINUTES]}
minutes=${3:-30}
[[ -d $folder ]] || fail "no folder $folder"
[[ -r $key ]] || fail "cannot read the key $key"
[[ $minutes =~ ^[0-9]+$ ]] && ((minutes >= 10)) || fail "the interval must be a whole number of minutes, at least 10"

key=$(realpath -- "$key")
cd "$folder"
names=()
for name in days.json bell.json notices.json; do
    [[ -f $name ]] && names+=("$name")
done
shopt -s nullglob
for name in timetables/*.yaml timetables/*.yml; do
    names+=("$name")
done

entries=""
for name in "${names[@]}"; do
    # Names go into JSON as they are: keep them plain.
    [[ $name =~ [\"\\[:cntrl:]] ]] && fail "unsuitable file name: $name"
    size=$(stat -c %s -- "$name")
    sum=$(sha256sum -- "$name" | cut -d' ' -f1)
    entries+="${entries:+,
    }{\"name\": \"$name\", \"size\": $size, \"sha256\": \"$sum\"}"
done

made=$(date --iso-8601=seconds)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/school-feed.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
printf '{"version": 1, "made": "%s", "interval": %d, "files": [\n    %s]}\n' "$made" "$minutes" "$entries" >"$tmp/feed.json"
openssl pkeyutl -sign -rawin -inkey "$key" -in "$tmp/feed.json" -out "$tmp/feed.json.sig"
mv -f "$tmp/feed.json" feed.json
mv -f "$tmp/feed.json.sig" feed.json.sig
echo "published ${#names[@]} file(s) in $folder, made $made"
