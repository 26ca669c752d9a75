# Replaces an installation with the files of an unpacked update once the application has ended, keeping a
# backup of every replaced file and restoring it when a copy fails, then starts the application again.
# Log lines go to orvane_update.log in the user's temporary folder.
# Paths go through .NET calls only: cmdlets read '[' and ']' in a path as a wildcard pattern.
param(
    [Parameter(Mandatory = $true)][int]$AppPid,
    [Parameter(Mandatory = $true)][string]$Source,
    [Parameter(Mandatory = $true)][string]$Target,
    [Parameter(Mandatory = $true)][string]$ExeName,
    [Parameter(Mandatory = $true)][string]$Work
)
$ErrorActionPreference = 'Stop'

$utf8 = New-Object System.Text.UTF8Encoding($false)

# 's' is the sortable, culture-independent form yyyy-MM-ddTHH:mm:ss. A log that cannot be written (TEMP
# unset included) must not stop the update, its restore or the restart.
function Write-UpdateLog([string]$Message) {
    try {
        $logFile = [System.IO.Path]::Combine($env:TEMP, 'orvane_update.log')
        $line = (Get-Date).ToString('s') + ' ' + $Message + [Environment]::NewLine
        [System.IO.File]::AppendAllText($logFile, $line, $utf8)
    } catch {
    }
}

# Files can stay locked for a moment after the application ends: 20 attempts, 500 ms apart.
function Copy-WithRetry([string]$From, [string]$To) {
    for ($attempt = 1; ; $attempt++) {
        try {
            $parent = [System.IO.Path]::GetDirectoryName($To)
            if ($parent) { [System.IO.Directory]::CreateDirectory($parent) | Out-Null }
            [System.IO.File]::Copy($From, $To, $true)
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

$backedUp = New-Object System.Collections.Generic.List[string]
$backupRoot = [System.IO.Path]::Combine($Work, 'backup')
try {
    $sourceRoot = [System.IO.Path]::GetFullPath($Source).TrimEnd('\')
    foreach ($file in [System.IO.Directory]::GetFiles($sourceRoot, '*', [System.IO.SearchOption]::AllDirectories)) {
        $relative = $file.Substring($sourceRoot.Length + 1)
        $destination = [System.IO.Path]::Combine($Target, $relative)
        if ([System.IO.File]::Exists($destination)) {
            Copy-WithRetry $destination ([System.IO.Path]::Combine($backupRoot, $relative))
            $backedUp.Add($relative)
        }
        Copy-WithRetry $file $destination
    }
    Write-UpdateLog 'Update installed.'
} catch {
    Write-UpdateLog ('Update failed, restoring previous files: ' + $_)
    foreach ($relative in $backedUp) {
        try {
            Copy-WithRetry ([System.IO.Path]::Combine($backupRoot, $relative)) ([System.IO.Path]::Combine($Target, $relative))
        } catch {
            Write-UpdateLog ('Could not restore ' + $relative + ' : ' + $_)
        }
    }
}

$start = New-Object System.Diagnostics.ProcessStartInfo
$start.FileName = [System.IO.Path]::Combine($Target, $ExeName)
$start.WorkingDirectory = $Target
$start.UseShellExecute = $false
[System.Diagnostics.Process]::Start($start) | Out-Null
