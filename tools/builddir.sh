# Sourced: sets $builddir to NAME, or NAME-USER where NAME belongs to someone else (say, root
# ran the script first), so that each user builds in a tree of their own.
builddir=$1
if [ -e "$builddir" ] && [ ! -w "$builddir" ]; then
  builddir=$1-$(id -un)
fi
