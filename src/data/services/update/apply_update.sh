#!/bin/sh
# Replaces an installation with the files of an unpacked update once the application has ended, keeping a
# backup of every replaced file and restoring it when a copy fails, then starts the application again.
#
#   sh apply_update.sh -AppPid PID -Source FOLDER -Target FOLDER -ExeName NAME -Work FOLDER
#
# Log lines go to orvane_update.log in a folder of this user only: $XDG_STATE_HOME/orvane_player, else the
# work folder (a fixed name in the shared temporary folder could be made in advance by another user). Tests
# may shorten the waits:
#   ORVANE_UPDATE_WAIT_SECONDS   how long the application may take to end (whole seconds, default 60)
#   ORVANE_UPDATE_RETRY_PAUSE    pause between copy attempts (seconds, default 0.5)
set -eu
unset CDPATH

app_pid=
source_dir=
target_dir=
exe_name=
work_dir=
while [ "$#" -gt 0 ]; do
    if [ "$#" -lt 2 ]; then
        printf 'apply_update.sh: %s needs a value\n' "$1" >&2
        exit 2
    fi
    case $1 in
        -AppPid) app_pid=$2 ;;
        -Source) source_dir=$2 ;;
        -Target) target_dir=$2 ;;
        -ExeName) exe_name=$2 ;;
        -Work) work_dir=$2 ;;
        *)
            printf 'apply_update.sh: unknown argument %s\n' "$1" >&2
            exit 2
            ;;
    esac
    shift 2
done
case $app_pid in
    '' | *[!0-9]* | 0)
        echo 'apply_update.sh: -AppPid needs a process id' >&2
        exit 2
        ;;
esac
if [ -z "$source_dir" ] || [ -z "$target_dir" ] || [ -z "$exe_name" ] || [ -z "$work_dir" ]; then
    echo 'apply_update.sh: -Source, -Target, -ExeName and -Work are required' >&2
    exit 2
fi

# Absolute paths: a folder named "-x" is then never read as an option, and cd cannot misread one. No
# command substitution: it would drop a line break that ends a name.
case $source_dir in /*) ;; *) source_dir=$PWD/$source_dir ;; esac
case $target_dir in /*) ;; *) target_dir=$PWD/$target_dir ;; esac
case $work_dir in /*) ;; *) work_dir=$PWD/$work_dir ;; esac
backup_dir=$work_dir/backup

wait_seconds=${ORVANE_UPDATE_WAIT_SECONDS:-60}
case $wait_seconds in '' | *[!0-9]*) wait_seconds=60 ;; esac
retry_pause=${ORVANE_UPDATE_RETRY_PAUSE:-0.5}
log_file=$work_dir/orvane_update.log
case ${XDG_STATE_HOME:-} in
    /*)
        if (umask 077 && mkdir -p -- "$XDG_STATE_HOME/orvane_player") 2>/dev/null; then
            log_file=$XDG_STATE_HOME/orvane_player/orvane_update.log
        fi
        ;;
esac

# A log that cannot be written must not stop the update.
log() {
    { printf '%s %s\n' "$(date '+%Y-%m-%dT%H:%M:%S')" "$1" >>"$log_file"; } 2>/dev/null || :
}

# One attempt: copy to a part file beside the destination, then rename it over the destination, so the
# destination is never half written and takes the new file's mode (a plain cp keeps the old mode).
copy_once() {
    if ! copy_error=$(mkdir -p -- "${2%/*}" 2>&1); then
        return 1
    fi
    if [ -d "$2" ]; then
        copy_error="$2 is a folder"
        return 1
    fi
    if ! copy_error=$(cp -p -- "$1" "$3" 2>&1) || ! copy_error=$(mv -f -- "$3" "$2" 2>&1); then
        rm -f -- "$3" 2>/dev/null || :
        return 1
    fi
}

# copy_file FROM TO PART: 20 attempts with a pause between them; the last error stays in copy_error.
copy_file() {
    attempt=1
    until copy_once "$1" "$2" "$3"; do
        if [ "$attempt" -ge 20 ]; then
            copy_error="cannot copy $1 to $2: $copy_error"
            return 1
        fi
        attempt=$((attempt + 1))
        sleep "$retry_pause"
    done
}

# walk ACTION ROOT [RELATIVE]: runs ACTION with the relative path of every file below ROOT, hidden ones
# included, links not followed; stops at the first failing ACTION.
walk() {
    for walk_path in "$2${3:+/$3}"/* "$2${3:+/$3}"/.[!.]* "$2${3:+/$3}"/..?*; do
        if [ -L "$walk_path" ] || [ ! -e "$walk_path" ]; then
            continue
        fi
        if [ -d "$walk_path" ]; then
            walk "$1" "$2" "${3:+$3/}${walk_path##*/}" || return 1
        else
            "$1" "${3:+$3/}${walk_path##*/}" || return 1
        fi
    done
}

# A file is backed up whole before it is replaced; only complete copies reach the backup folder, so the
# restore can take everything it finds there.
install_file() {
    if [ -e "$target_dir/$1" ] || [ -L "$target_dir/$1" ]; then
        copy_file "$target_dir/$1" "$backup_dir/$1" "$work_dir/backup.part" || return 1
    fi
    copy_file "$source_dir/$1" "$target_dir/$1" "$target_dir/$1.orvane-update-part"
}

restore_file() {
    if ! copy_file "$backup_dir/$1" "$target_dir/$1" "$target_dir/$1.orvane-update-part"; then
        log "Could not restore $1 : $copy_error"
    fi
}

waited=0
while kill -0 "$app_pid" 2>/dev/null; do
    if [ "$waited" -ge $((wait_seconds * 10)) ]; then
        log "App did not exit; update skipped."
        exit 1
    fi
    # A sleep without fractions counts a whole second as ten steps.
    if sleep 0.1 2>/dev/null; then
        waited=$((waited + 1))
    else
        sleep 1
        waited=$((waited + 10))
    fi
done

copy_error=
if walk install_file "$source_dir"; then
    log "Update installed."
else
    log "Update failed, restoring previous files: $copy_error"
    if [ -d "$backup_dir" ]; then
        walk restore_file "$backup_dir" || :
    fi
fi

# The application runs on after this script ends, in the installation folder.
(cd "$target_dir" && exec "./$exe_name" </dev/null >/dev/null 2>&1) &
