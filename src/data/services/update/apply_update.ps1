# Replaces an installation with the files of an unpacked update once the application has ended, keeping a
# backup of every replaced file and restoring it when a copy fails, then starts the application again.
# Log lines go to orvane_update.log in the user's temporary folder.
param(
    [Parameter(Mandatory = $true)][int]$AppPid,
    [Parameter(Mandatory = $true)][string]$Source,
    [Parameter(Mandatory = $true)][string]$Target,
    [Parameter(Mandatory = $true)][string]$ExeName,
    [Parameter(Mandatory = $true)][string]$Work
)
$ErrorActionPreference = 'Stop'

$logFile = Join-Path $env:TEMP 'orvane_update.log'
$utf8 = New-Object System.Text.UTF8Encoding($false)

# 's' is the sortable, culture-independent form yyyy-MM-ddTHH:mm:ss.
function Write-UpdateLog([string]$Message) {
    $line = (Get-Date).ToString('s') + ' ' + $Message + [Environment]::NewLine
    [System.IO.File]::AppendAllText($logFile, $line, $utf8)
}

# Files can stay locked for a moment after the application ends: 20 attempts, 500 ms apart.
function Copy-WithRetry([string]$From, [string]$To) {
    $parent = [System.IO.Path]::GetDirectoryName($To)
    if ($parent) { [System.IO.Directory]::CreateDirectory($parent) | Out-Null }
    for ($attempt = 1; ; $attempt++) {
        try {
            Copy-Item -LiteralPath $From -Destination $To -Force
            return
        } catch {
            if ($attempt -ge 20) { throw }
            Start-Sleep -Milliseconds 500
        }
    }
}

$app = Get-Process -Id $AppPid -ErrorAction SilentlyContinue
if ($app -and -not $app.WaitForExit(60000)) {
    Write-UpdateLog 'App did not exit; update skipped.'
    exit 1
}

$sourceRoot = (Get-Item -LiteralPath $Source).FullName.TrimEnd('\')
$backupRoot = Join-Path $Work 'backup'
$backedUp = New-Object System.Collections.Generic.List[string]
try {
    foreach ($file in Get-ChildItem -LiteralPath $sourceRoot -Recurse -File -Force) {
        $relative = $file.FullName.Substring($sourceRoot.Length + 1)
        $destination = Join-Path $Target $relative
        if (Test-Path -LiteralPath $destination) {
            Copy-WithRetry $destination (Join-Path $backupRoot $relative)
            $backedUp.Add($relative)
        }
        Copy-WithRetry $file.FullName $destination
    }
    Write-UpdateLog 'Update installed.'
} catch {
    Write-UpdateLog ('Update failed, restoring previous files: ' + $_)
    foreach ($relative in $backedUp) {
        try {
            Copy-WithRetry (Join-Path $backupRoot $relative) (Join-Path $Target $relative)
        } catch {
            Write-UpdateLog ('Could not restore ' + $relative + ' : ' + $_)
        }
    }
}

Start-Process -FilePath (Join-Path $Target $ExeName) -WorkingDirectory $Target
