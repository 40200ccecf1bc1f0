# Sourced by the build scripts: sets jobs to JOBS, the number of jobs at once (default: the
# number of processors), or ends the script with status 2 when JOBS is not a whole number
# above 0.
jobs=${JOBS:-$(nproc)}
case $jobs in
  '' | *[!0-9]* | 0)
    echo "$(basename "$0"): JOBS must be a whole number above 0, not '$jobs'" >&2
    exit 2
    ;;
esac
