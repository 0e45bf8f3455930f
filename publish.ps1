# Publishes the pemtrix site to an S3 bucket with the AWS CLI, and optionally
# invalidates a CloudFront distribution in front of it. publish.sh is its
# twin for bash: the same steps and the same aws calls, in the same order.
#
#   .\publish.ps1 -Bucket NAME -Region REGION [-Endpoint URL]
#                 [-DistributionId ID] [-Site DIR]
#
# -Site defaults to dist\ beside this script; `make site` makes a fuller one
# (build/site, with the downloads). The bucket must hold this site only: an
# object the site no longer has is removed.
#
# Credentials come the AWS CLI's usual way (environment, profile, role); this
# script never reads or prints them.
param(
  [Parameter(Mandatory = $true)][string]$Bucket,
  [Parameter(Mandatory = $true)][string]$Region,
  [string]$Endpoint = '',
  [string]$DistributionId = '',
  [string]$Site = (Join-Path $PSScriptRoot 'dist')
)
$ErrorActionPreference = 'Stop'

# Stops the script when an aws call fails, as `set -e` does in publish.sh.
# Its flags are quoted wherever it is called: a bare --word would be read as
# a PowerShell parameter.
function Invoke-Aws {
  & aws @args
  if ($LASTEXITCODE -ne 0) { throw "publish: aws $($args[0]) $($args[1]) failed with status $LASTEXITCODE" }
}

# Messages on the error stream and status 2, as publish.sh ends on a bad parameter.
function Stop-Publish([string]$Message) {
  [Console]::Error.WriteLine("publish: $Message")
  exit 2
}
if (-not (Test-Path -LiteralPath (Join-Path $Site 'index.html') -PathType Leaf)) {
  Stop-Publish "$Site holds no index.html; name the site folder with -Site (make site builds build/site)"
}
if (-not (Get-Command aws -ErrorAction SilentlyContinue)) {
  Stop-Publish 'the AWS CLI (aws) is not installed; see https://aws.amazon.com/cli/'
}

$s3 = @('--region', $Region)
if ($Endpoint) {
  $s3 += @('--endpoint-url', $Endpoint)
  # Newer AWS CLIs add a streamed checksum to every upload, which
  # S3-compatible engines that predate it refuse; send it only where required.
  if (-not $env:AWS_REQUEST_CHECKSUM_CALCULATION) { $env:AWS_REQUEST_CHECKSUM_CALCULATION = 'when_required' }
}

# What the browser is told about each file. The page document, the worker
# and the downloads keep their names from release to release, so they are
# always revalidated. The page loads app.js and app.css with a version query,
# and assets/ holds pinned files (the icon library's version is in its name),
# so those are kept for a year.
function Get-ContentType([string]$Key) {
  switch -CaseSensitive ([IO.Path]::GetExtension($Key).TrimStart('.')) {
    'html' { return 'text/html; charset=utf-8' }
    { $_ -cin 'js', 'mjs' } { return 'text/javascript; charset=utf-8' }
    'css' { return 'text/css; charset=utf-8' }
    'svg' { return 'image/svg+xml' }
    'woff2' { return 'font/woff2' }
    'png' { return 'image/png' }
    'ico' { return 'image/vnd.microsoft.icon' }
    'json' { return 'application/json' }
    'txt' { return 'text/plain; charset=utf-8' }
    'zip' { return 'application/zip' }
    'exe' { return 'application/vnd.microsoft.portable-executable' }
    default { return 'application/octet-stream' }
  }
}
function Get-CacheControl([string]$Key) {
  if ($Key -clike '*.html' -or $Key -ceq 's3-worker.js' -or $Key -clike 'downloads/*') { return 'no-cache' }
  if ($Key -ceq 'app.js' -or $Key -ceq 'app.css' -or $Key -clike 'assets/*') { return 'public, max-age=31536000, immutable' }
  return 'public, max-age=3600'
}

# 1. Upload every file, one aws call per pair of content type and cache rule,
#    the page documents last: a browser that loads the new page then finds
#    everything it refers to already there.
# The full path: aws runs in the process's directory, which need not be
# PowerShell's current location.
$root = (Resolve-Path -LiteralPath $Site).Path
# -Force: hidden files too, as find lists them; sorted by bytes, as LC_ALL=C sort.
[string[]]$files = @(Get-ChildItem -LiteralPath $root -Recurse -File -Force |
  ForEach-Object { $_.FullName.Substring($root.Length).TrimStart('\', '/').Replace('\', '/') })
[Array]::Sort($files, [StringComparer]::Ordinal)
$ordered = @($files | Where-Object { $_ -cnotlike '*.html' }) + @($files | Where-Object { $_ -clike '*.html' })
$groups = [ordered]@{}
foreach ($key in $ordered) {
  $group = "$(Get-ContentType $key)|$(Get-CacheControl $key)"
  if (-not $groups.Contains($group)) { $groups[$group] = [Collections.Generic.List[string]]::new() }
  $groups[$group].Add($key)
}
foreach ($group in $groups.Keys) {
  $type, $cache = $group -split '\|', 2
  $includes = @()
  foreach ($key in $groups[$group]) { $includes += @('--include', $key) }
  Invoke-Aws 's3' 'cp' $root "s3://$Bucket/" '--recursive' '--exclude' '*' @includes `
    '--content-type' $type '--cache-control' $cache '--only-show-errors' @s3
  foreach ($key in $groups[$group]) { Write-Output "uploaded $key ($type; $cache)" }
}

# 2. Remove what the site no longer has. Every file was just uploaded, so
#    sync compares sizes only and has nothing left to send: it only deletes.
$removed = 0
$prefix = "delete: s3://$Bucket/"
$lines = Invoke-Aws 's3' 'sync' $root "s3://$Bucket/" '--delete' '--size-only' '--no-progress' @s3
foreach ($line in $lines) {
  if ($line.StartsWith($prefix)) {
    Write-Output "removed $($line.Substring($prefix.Length))"
    $removed += 1
  } else {
    Write-Output $line
  }
}

Write-Output "published $($files.Count) files to s3://$Bucket and removed $removed"

# 3. Let CloudFront fetch everything anew.
if ($DistributionId) {
  $id = Invoke-Aws 'cloudfront' 'create-invalidation' '--distribution-id' $DistributionId '--paths' '/*' `
    '--query' 'Invalidation.Id' '--output' 'text'
  Write-Output "invalidated /* on CloudFront distribution $DistributionId (invalidation $id)"
}
