# shellcheck shell=bash
# Debian source packages fetched with apt-get source through a sources list, package lists
# and cache of the caller's own, so that the machine's apt configuration stays as it is.
# Source it, then set ds_dir (where the lists, the cache and the unpacked sources go) and
# ds_name (the caller's name for its messages), and call
#   ds_fetch_source NAME VERSION    -> prints the folder of the unpacked source
# for a source package NAME at VERSION (or, when the archive no longer has it, a later Debian
# revision of the same upstream release, its security updates).

ds_dir=${ds_dir:-}
ds_name=${ds_name:-source}

# The source package and version a Debian binary package of this machine was built from.
ds_source_of() { dpkg-query -W -f='${source:Package} ${source:Version}\n' "$1"; }

ds_apt_opts() {
  printf '%s\n' \
    -o "Dir::Etc::SourceList=$ds_dir/apt/sources.list" \
    -o "Dir::Etc::SourceParts=$ds_dir/apt/sources.list.d" \
    -o "Dir::State::Lists=$ds_dir/apt/lists" \
    -o "Dir::Cache=$ds_dir/apt/cache" \
    -o "APT::Sandbox::User=root"
}

ds_apt_ready=
ds_apt_prepare() {
  [ -n "$ds_apt_ready" ] && return
  local apt=$ds_dir/apt
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
  local codename
  # shellcheck disable=SC1091
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  cat >"$apt/sources.list" <<LIST
deb-src [signed-by=$keyring] http://deb.debian.org/debian $codename main
deb-src [signed-by=$keyring] http://deb.debian.org/debian $codename-updates main
deb-src [signed-by=$keyring] http://deb.debian.org/debian-security $codename-security main
LIST
  local opts
  mapfile -t opts < <(ds_apt_opts)
  echo "$ds_name: fetching the source lists" >&2
  apt-get "${opts[@]}" update >"$ds_dir/apt-update.log" 2>&1 ||
    { tail -n 20 "$ds_dir/apt-update.log" >&2; return 1; }
  ds_apt_ready=1
}

ds_candidate_versions() {
  local name=$1 version=$2 versions opts
  mapfile -t opts < <(ds_apt_opts)
  versions=$(apt-cache "${opts[@]}" showsrc --only-source "$name" | sed -n 's/^Version: //p')
  if grep -qxF "$version" <<<"$versions"; then echo "$version"; fi
  grep -F "${version%-*}-" <<<"$versions" | grep -vxF "$version" | sort -Vr || true
}

ds_fetch_source() {
  local name=$1 version=$2
  local upstream=${version#*:}
  upstream=${upstream%-*}
  local dir=$ds_dir/src/$name-$upstream
  mkdir -p "$ds_dir/src"
  if [ ! -d "$dir" ]; then
    ds_apt_prepare
    local take opts
    mapfile -t opts < <(ds_apt_opts)
    for take in $(ds_candidate_versions "$name" "$version"); do
      echo "$ds_name: fetching $name $take" >&2
      if (cd "$ds_dir/src" && apt-get "${opts[@]}" source --only-source "$name=$take" \
        >"$ds_dir/source-$name.log" 2>&1); then
        break
      fi
    done
  fi
  # Debian's zlib unpacks as zlib-1.2.13.dfsg: take the one folder that starts with the name.
  if [ ! -d "$dir" ]; then
    local found
    found=$(find "$ds_dir/src" -maxdepth 1 -type d -name "$name-${upstream%%.dfsg*}*" | head -n 1)
    [ -n "$found" ] && dir=$found
  fi
  [ -d "$dir" ] || { echo "$ds_name: could not fetch the source of $name $version" >&2; return 1; }
  echo "$dir"
}
