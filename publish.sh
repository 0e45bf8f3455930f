#!/usr/bin/env bash
# Publishes the pemtrix site to an S3 bucket with the AWS CLI, and optionally
# invalidates a CloudFront distribution in front of it. publish.ps1 is its
# twin for PowerShell: the same steps and the same aws calls, in the same order.
#
#   ./publish.sh --bucket NAME --region REGION [--endpoint URL]
#                [--distribution-id ID] [--site DIR]
#
# --site defaults to dist/ beside this script; `make site` makes a fuller one
# (build/site, with the downloads). The bucket must hold this site only: an
# object the site no longer has is removed.
#
# Credentials come the AWS CLI's usual way (environment, profile, role); this
# script never reads or prints them.
set -euo pipefail

usage() {
  echo 'usage: ./publish.sh --bucket NAME --region REGION [--endpoint URL] [--distribution-id ID] [--site DIR]' >&2
  exit 2
}

bucket='' region='' endpoint='' distribution='' site="$(dirname "$0")/dist"
while (($#)); do
  case $1 in
    --bucket) bucket=${2:-} ;;
    --region) region=${2:-} ;;
    --endpoint) endpoint=${2:-} ;;
    --distribution-id) distribution=${2:-} ;;
    --site) site=${2:-} ;;
    -h | --help) usage ;;
    *) echo "publish: unknown parameter $1" >&2; usage ;;
  esac
  (($# >= 2)) || { echo "publish: $1 needs a value" >&2; usage; }
  shift 2
done
[ -n "$bucket" ] || { echo "publish: --bucket is required" >&2; usage; }
[ -n "$region" ] || { echo "publish: --region is required" >&2; usage; }
[ -f "$site/index.html" ] || { echo "publish: $site holds no index.html; name the site folder with --site (make site builds build/site)" >&2; exit 2; }
command -v aws >/dev/null || { echo "publish: the AWS CLI (aws) is not installed; on Debian: apt-get install awscli" >&2; exit 2; }

s3=(--region "$region")
if [ -n "$endpoint" ]; then
  s3+=(--endpoint-url "$endpoint")
  # Newer AWS CLIs add a streamed checksum to every upload, which
  # S3-compatible engines that predate it refuse; send it only where required.
  export AWS_REQUEST_CHECKSUM_CALCULATION=${AWS_REQUEST_CHECKSUM_CALCULATION:-when_required}
fi

# What the browser is told about each file. The page document, the worker
# and the downloads keep their names from release to release, so they are
# always revalidated. The page loads app.js and app.css with a version query,
# and assets/ holds pinned files (the icon library's version is in its name),
# so those are kept for a year.
content_type() {
  local name=${1##*/} extension=''
  [[ $name != *.* ]] || extension=${name##*.}
  case $extension in
    html) echo 'text/html; charset=utf-8' ;;
    js | mjs) echo 'text/javascript; charset=utf-8' ;;
    css) echo 'text/css; charset=utf-8' ;;
    svg) echo 'image/svg+xml' ;;
    woff2) echo 'font/woff2' ;;
    png) echo 'image/png' ;;
    ico) echo 'image/vnd.microsoft.icon' ;;
    json) echo 'application/json' ;;
    txt) echo 'text/plain; charset=utf-8' ;;
    zip) echo 'application/zip' ;;
    exe) echo 'application/vnd.microsoft.portable-executable' ;;
    *) echo 'application/octet-stream' ;;
  esac
}
cache_control() {
  case $1 in
    *.html | s3-worker.js | downloads/*) echo 'no-cache' ;;
    app.js | app.css | assets/*) echo 'public, max-age=31536000, immutable' ;;
    *) echo 'public, max-age=3600' ;;
  esac
}

# 1. Upload every file, one aws call per pair of content type and cache rule,
#    the page documents last: a browser that loads the new page then finds
#    everything it refers to already there.
mapfile -t files < <(cd "$site" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
ordered=()
for key in "${files[@]}"; do [[ $key == *.html ]] || ordered+=("$key"); done
for key in "${files[@]}"; do [[ $key != *.html ]] || ordered+=("$key"); done
groups=()
declare -A members=()
for key in "${ordered[@]}"; do
  group="$(content_type "$key")|$(cache_control "$key")"
  [ -n "${members[$group]+set}" ] || groups+=("$group")
  members[$group]+="$key"$'\n'
done
for group in "${groups[@]}"; do
  type=${group%%|*} cache=${group#*|}
  mapfile -t keys <<< "${members[$group]%$'\n'}"
  includes=()
  for key in "${keys[@]}"; do includes+=(--include "$key"); done
  aws s3 cp "$site" "s3://$bucket/" --recursive --exclude '*' "${includes[@]}" \
    --content-type "$type" --cache-control "$cache" --only-show-errors "${s3[@]}"
  for key in "${keys[@]}"; do echo "uploaded $key ($type; $cache)"; done
done

# 2. Remove what the site no longer has. Every file was just uploaded, so
#    sync compares sizes only and has nothing left to send: it only deletes.
removed=0
while IFS= read -r line; do
  case $line in
    "delete: s3://$bucket/"*) echo "removed ${line#"delete: s3://$bucket/"}"; removed=$((removed + 1)) ;;
    *) echo "$line" ;;
  esac
done < <(aws s3 sync "$site" "s3://$bucket/" --delete --size-only --no-progress "${s3[@]}")

echo "published ${#files[@]} files to s3://$bucket and removed $removed"

# 3. Let CloudFront fetch everything anew.
if [ -n "$distribution" ]; then
  id=$(aws cloudfront create-invalidation --distribution-id "$distribution" --paths '/*' \
    --query 'Invalidation.Id' --output text)
  echo "invalidated /* on CloudFront distribution $distribution (invalidation $id)"
fi
