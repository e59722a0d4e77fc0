#!/usr/bin/env bash
# Publishes a school's feed for Tidelark: writes the index feed.json of the files
# in the feed folder and signs it with the school's Ed25519 key.
#
#   publish.sh --make-key KEYDIR        makes KEYDIR/school.key (keep it in the office,
#                                       never on the web server) and KEYDIR/school.pub
#                                       (copy it to every computer)
#   publish.sh [--expires-days N] [--serial N] FOLDER KEY [MINUTES]
#                                       indexes days.json, bell.json, notices.json and
#                                       timetables/*.yaml (those present) in FOLDER, with
#                                       the poll interval in minutes (default 30, from 10
#                                       to 10080), and signs the index with KEY
#
# Each publication carries a serial one above the last one in FOLDER/feed.json (1 for
# the first): the computers take only a higher serial, so keep FOLDER's feed.json.
# --serial N publishes serial N instead (higher than the last; for a folder whose
# feed.json was lost). The feed expires N days after it is made (--expires-days,
# default 30): a computer still following it then shows the teacher it is out of date.
#
# Nothing in FOLDER changes unless every file passes what the computers check: one
# bad file makes them refuse the whole feed. The files are checked by the computers'
# own code, tidelark-feed-check (named by TIDELARK_FEED_CHECK, else found beside this
# script), else by python3 (timetables then only for their YAML form, with python3-yaml).
#
# Needs openssl (3.0 or later), coreutils, iconv and python3 or tidelark-feed-check.
# FOLDER is what the web server serves; copy it there as it is (feed.json.sig and
# feed.json last).
set -euo pipefail

fail() {
    echo "publish.sh: $*" >&2
    exit 1
}

note() {
    echo "publish.sh: $*" >&2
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

# True when $1 is a whole number of at most $2 digits from $3 to $4 (leading zeros
# count as decimal, not octal).
whole_number() {
    [[ $1 =~ ^[0-9]{1,$2}$ ]] && ((10#$1 >= $3 && 10#$1 <= $4))
}

usage="usage: publish.sh [--expires-days N] [--serial N] FOLDER KEY [MINUTES]"
expires_days=30
serial=""
while [[ ${1:-} == --* ]]; do
    case $1 in
    --expires-days)
        expires_days=${2:?$usage}
        whole_number "$expires_days" 3 1 366 || fail "--expires-days must be a whole number of days from 1 to 366"
        expires_days=$((10#$expires_days))
        ;;
    --serial)
        serial=${2:?$usage}
        # The computers take a serial from 1 to 2^53-1, the whole numbers JSON holds exactly.
        whole_number "$serial" 16 1 9007199254740991 || fail "--serial must be a whole number from 1 to 9007199254740991"
        serial=$((10#$serial))
        ;;
    *) fail "$usage" ;;
    esac
    shift 2
done

folder=${1:?$usage}
key=${2:?$usage}
minutes=${3:-30}
(($# <= 3)) || fail "$usage"
[[ -d $folder ]] || fail "no folder $folder"
# The computers take up to a week (and never poll more often than every 10 minutes).
whole_number "$minutes" 5 10 10080 ||
    fail "the interval must be a whole number of minutes from 10 to 10080 (a week), not $minutes"
minutes=$((10#$minutes))

# The key: the school's Ed25519 private key, kept away from what the web server hands out.
if [[ -L $key && ! -e $key ]]; then
    fail "the key $key is a link to $(readlink -- "$key"), which does not exist"
fi
[[ -f $key && -r $key ]] || fail "cannot read the key $key"
folder=$(realpath -- "$folder")
key_named="$(realpath -- "$(dirname -- "$key")")/$(basename -- "$key")"
key=$(realpath -- "$key")
for path in "$key_named" "$key"; do
    [[ $path == "$folder"/* ]] &&
        fail "the key $path is inside the served folder $folder: the web server would hand it to anyone; keep it in the office"
done
# A copy or a link of a private key anywhere in the folder is served just the same.
leaked=$(find -L "$folder" -type f -size -65k -exec grep -lsF -e 'PRIVATE KEY-----' -- {} + 2>/dev/null | head -n 1 || true)
if [[ -n $leaked ]]; then
    fail "a private key is inside the served folder: $leaked; the web server would hand it to anyone; keep it in the office"
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/school-feed.XXXXXX")
new_index=""
new_signature=""
trap 'rm -rf "$tmp"; rm -f -- ${new_index:+"$new_index"} ${new_signature:+"$new_signature"}' EXIT
openssl pkey -in "$key" -pubout -out "$tmp/school.pub" 2>/dev/null ||
    fail "$key is not a private key openssl can read"
key_text=$(openssl pkey -pubin -in "$tmp/school.pub" -noout -text 2>/dev/null) || key_text=""
[[ $key_text == "ED25519 Public-Key"* ]] ||
    fail "$key is not an Ed25519 key: the computers verify only Ed25519 signatures"

# What reads the files as the computers will: their own program where it is at hand.
checker=${TIDELARK_FEED_CHECK:-}
if [[ -n $checker ]]; then
    [[ -f $checker && -x $checker ]] || fail "TIDELARK_FEED_CHECK names $checker, which is not a program"
else
    for dir in "$(dirname -- "$0")" "$(dirname -- "$(realpath -- "$0")")"; do
        [[ -f $dir/tidelark-feed-check && -x $dir/tidelark-feed-check ]] && checker=$dir/tidelark-feed-check && break
    done
fi
[[ -z $checker ]] || checker=$(realpath -s -- "$checker")

cd "$folder"

# One publication at a time; where the file system has no locks, the serial is read
# again just before the new index goes in.
exec {lock}<.
flock -n -E 75 "$lock" || (($? != 75)) ||
    fail "another publication into $folder is running; publish again when it is done"

# The serial in the folder's feed.json; 0 when there is none yet or it is from the
# earlier publisher, which wrote none.
served_serial() {
    [[ -e feed.json || -L feed.json ]] || {
        echo 0
        return
    }
    local index
    index=$(head -c 65536 feed.json) || return 1
    [[ $index == '{"version": 1, '* ]] || return 1
    if [[ $index =~ \"serial\":\ ([0-9]{1,16})[,}] ]]; then
        echo $((10#${BASH_REMATCH[1]}))
    elif [[ $index == *'"serial"'* ]]; then
        return 1
    else
        echo 0
    fi
}
last=$(served_serial) ||
    fail "$folder/feed.json is not an index this script wrote; move it away and name the serial with --serial N (above every serial published before)"
if [[ -z $serial ]]; then
    ((last < 9007199254740991)) || fail "the serial $last in $folder/feed.json is the last the computers take"
    serial=$((last + 1))
elif ((serial <= last)); then
    fail "serial $serial is not above the last published serial $last: the computers would refuse it"
fi

# What a name must be for the computers to fetch it: their own rules (isSafeFeedName
# in src/schoolfeed/schoolfeed.cpp), valid UTF-8 and nothing a URL would change on the
# way (a space, quote or bracket of a URL's syntax). Prints the reason when it is not.
name_problem() {
    local name=$1 LC_ALL=C step
    ((${#name} >= 1 && ${#name} <= 200)) || {
        echo "longer than 200 bytes"
        return
    }
    [[ $name != /* ]] || {
        echo "an absolute path"
        return
    }
    [[ $name != *[[:cntrl:]]* ]] || {
        echo "a control character"
        return
    }
    local unsafe='[]\?#%:" <>`{}|^[]'
    [[ ! $name =~ $unsafe ]] || {
        echo "a character a URL would change: one of \\ ? # % : \" space < > \` { } | ^ [ ]"
        return
    }
    local rest=$name/
    while [[ -n $rest ]]; do
        step=${rest%%/*}
        rest=${rest#*/}
        [[ -n $step && $step != . && $step != .. ]] || {
            echo "an empty, . or .. step"
            return
        }
    done
    printf %s "$name" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1 || echo "not UTF-8"
}

names=()
for name in days.json bell.json notices.json; do
    [[ -e $name || -L $name ]] && names+=("$name")
done
if [[ -e timetables || -L timetables ]]; then
    [[ ! -L timetables ]] || fail "timetables is a symbolic link: the web server may not follow it; publish a folder"
    shopt -s nullglob
    for name in timetables/*.yaml timetables/*.yml; do
        names+=("$name")
    done
fi

# The computers fetch at most 1 MiB a file and 8 MiB in all (kMaxFeedFileBytes,
# kMaxFeedTotalBytes in src/schoolfeed/schoolfeed.h), and an index of at most 64 KiB.
entries=""
total=0
for name in "${names[@]}"; do
    problem=$(name_problem "$name")
    [[ -z $problem ]] || fail "unsuitable file name $name: $problem"
    # A link's size is not its target's, a web server may refuse to follow it, and a
    # copy to the server may carry the link instead of the file: publish the file.
    [[ ! -L $name ]] || fail "$name is a symbolic link: publish the file itself"
    [[ -f $name && -r $name ]] || fail "$name is not a readable plain file"
    size=$(stat -c %s -- "$name")
    ((size <= 1048576)) || fail "$name is larger than the 1 MiB the computers fetch"
    total=$((total + size))
    ((total <= 8388608)) || fail "the files are larger than the 8 MiB the computers fetch in all"
    sum=$(sha256sum -- "$name" | cut -d' ' -f1)
    entries+="${entries:+,
    }{\"name\": \"$name\", \"size\": $size, \"sha256\": \"$sum\"}"
done

now=$(date +%s)
made=$(date --iso-8601=seconds -d "@$now")
expires=$(date --iso-8601=seconds -d "@$((now + expires_days * 86400))")
printf '{"version": 1, "serial": %d, "made": "%s", "expires": "%s", "interval": %d, "files": [\n    %s]}\n' \
    "$serial" "$made" "$expires" "$minutes" "$entries" >"$tmp/feed.json"
(($(stat -c %s "$tmp/feed.json") <= 65536)) || fail "the index of ${#names[@]} files is larger than the 64 KiB the computers fetch"
openssl pkeyutl -sign -rawin -inkey "$key" -in "$tmp/feed.json" -out "$tmp/feed.json.sig" ||
    fail "openssl could not sign with $key"

# The files as the computers will read them, before anything signed is served.
if [[ -n $checker ]]; then
    "$checker" --index "$tmp/feed.json" --signature "$tmp/feed.json.sig" "$tmp/school.pub" . >/dev/null ||
        fail "not published: the computers would refuse this feed (checked by $checker)"
    checked_by="checked by $checker"
else
    command -v python3 >/dev/null ||
        fail "nothing here can check the files before signing: build tidelark-feed-check (TIDELARK_FEED_CHECK) or install python3"
    python3 - "$(date +%Y)" "${names[@]}" <<'PYTHON' || fail "not published: the computers would refuse this feed"
# The computers' reading of days.json, bell.json and notices.json, with their
# reasons, where their own program (tidelark-feed-check) is not at hand.
import datetime
import json
import sys

this_year = int(sys.argv[1])


def refuse(reason):
    print("publish.sh: " + reason, file=sys.stderr)
    sys.exit(1)


def no_constant(name):
    raise ValueError(name)  # NaN and Infinity are not JSON


def read_json(name):
    with open(name, "rb") as f:
        data = f.read()
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    try:
        return json.loads(data.decode("utf-8"), parse_constant=no_constant)
    except ValueError:
        return None


def whole(value, low, high):
    return (isinstance(value, (int, float)) and not isinstance(value, bool)
            and low <= value <= high and float(value).is_integer())


def date_of(text):
    if not isinstance(text, str) or len(text) != 10 or text[4] != "-" or text[7] != "-":
        return None
    digits = text[:4] + text[5:7] + text[8:]
    if not (digits.isascii() and digits.isdigit()):
        return None
    try:
        return datetime.date(int(text[:4]), int(text[5:7]), int(text[8:]))
    except ValueError:
        return None


def seconds_of(text):
    zoned = isinstance(text, str) and (text.endswith("Z") or (len(text) > 6 and text[-6] in "+-"))
    if not zoned or len(text) < 20 or text[10] != "T":
        return None
    try:
        return datetime.datetime.fromisoformat(text[:-1] + "+00:00" if text.endswith("Z") else text).timestamp()
    except ValueError:
        return None


def check_days():
    doc = read_json("days.json")
    days = doc.get("days") if isinstance(doc, dict) else None
    if not isinstance(days, list):
        refuse("days.json 没有 days 列表")
    if len(days) > 1000:
        refuse("days.json 中的日期超过 1000 个")
    for day in days:
        day = day if isinstance(day, dict) else {}
        text = day.get("date")
        date = date_of(text)
        if date is None or not isinstance(day.get("isOffDay"), bool):
            refuse("days.json 中的日期无效：" + (text if isinstance(text, str) else ""))
        if not day["isOffDay"] and "follows" in day and not whole(day["follows"], 1, 7):
            refuse("days.json 中 " + text + " 的 follows 不是1到7")
        if abs(date.year - this_year) > 2:
            refuse("days.json 中的日期 " + text + " 离今年超过 2 年")


def check_bell():
    doc = read_json("bell.json")
    offset = doc.get("offset") if isinstance(doc, dict) else doc
    if not whole(offset, -600, 600):
        refuse("bell.json 不是 -600 到 600 之间的秒数")


def check_notices():
    doc = read_json("notices.json")
    notices = doc.get("notices") if isinstance(doc, dict) else None
    if not isinstance(notices, list):
        refuse("notices.json 没有 notices 列表")
    if len(notices) > 100:
        refuse("notices.json 中的通知超过 100 条")
    for notice in notices:
        notice = notice if isinstance(notice, dict) else {}
        text = notice.get("text")
        text = text.strip() if isinstance(text, str) else ""
        start, end = seconds_of(notice.get("from")), seconds_of(notice.get("until"))
        if not text or start is None or end is None or end <= start:
            refuse("notices.json 中的通知无效：" + text)


def check_timetables(names):
    try:
        import yaml
    except ImportError:
        print("publish.sh: note: python3-yaml is not installed: the timetables were not checked", file=sys.stderr)
        return
    for name in names:
        with open(name, "rb") as f:
            data = f.read()
        try:
            text = data.decode("utf-8")
        except UnicodeDecodeError:
            text = data.decode("gbk", errors="replace")  # as Windows tools of schools save them
        try:
            doc = yaml.safe_load(text)
        except yaml.YAMLError as error:
            refuse(name + " 不是有效的 YAML：" + str(error).splitlines()[0])
        if not isinstance(doc, dict):
            refuse(name + " 不是课表（CSES）文件")


checks = {"days.json": check_days, "bell.json": check_bell, "notices.json": check_notices}
for name in sys.argv[2:]:
    if name in checks:
        checks[name]()
check_timetables([name for name in sys.argv[2:] if name.startswith("timetables/")])
PYTHON
    openssl pkeyutl -verify -pubin -inkey "$tmp/school.pub" -rawin -in "$tmp/feed.json" \
        -sigfile "$tmp/feed.json.sig" >/dev/null 2>&1 || fail "the signature made with $key does not verify"
    note "note: tidelark-feed-check was not found (TIDELARK_FEED_CHECK, or beside publish.sh): the files were checked with python3, the timetables only for their YAML form"
    checked_by="checked with python3"
fi

# Into place: the new index and signature are written beside the served ones and
# renamed over them, the signature first. A computer asking in between is told the
# index has not changed, or sees an old index with a new signature and asks again
# later; never a new index with an old signature.
[[ $(served_serial) == "$last" ]] ||
    fail "serial $serial is already published: another publication changed feed.json meanwhile; publish again"
umask_mode=$(printf '%o' $((0666 & ~$(umask))))
new_signature=$(mktemp -p . .feed.json.sig.XXXXXX)
new_index=$(mktemp -p . .feed.json.XXXXXX)
cp -- "$tmp/feed.json.sig" "$new_signature"
cp -- "$tmp/feed.json" "$new_index"
chmod "$umask_mode" -- "$new_signature" "$new_index"
sync -- "$new_signature" "$new_index"
mv -f -T -- "$new_signature" feed.json.sig
new_signature=""
mv -f -T -- "$new_index" feed.json ||
    fail "feed.json could not be replaced, but feed.json.sig was: publish again before the computers poll"
new_index=""
sync -- .
echo "published ${#names[@]} file(s) in $folder: serial $serial, made $made, expires $expires ($checked_by)"
