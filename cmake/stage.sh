#!/usr/bin/env bash
# Copies the source that a release is made from into the folder DIR, which
# it makes, as cmake/release.cmake runs it, in an empty environment:
#
#   cmake/stage.sh DIR COMMIT OBJECTS   COMMIT's tree, from the objects folder
#                                       OBJECTS of a git work tree
#   cmake/stage.sh DIR - SOURCE BUILD   all of SOURCE but its build trees,
#                                       build/ and BUILD, where there is no git
#
# The tree is read through a repository of this script's own, which borrows
# the objects and has no configuration, hooks or attributes, so that nothing
# of the user's git changes a byte of it. Then, as git's own fsck computes
# hashes, the commit's bytes must hash to COMMIT, and the copy itself (each
# file's bytes and execute bit, each link's target, each folder) to the tree
# that those bytes name: so no store of objects, alternate or replace ref can
# put other bytes under the commit's name.
set -euo pipefail
shopt -s dotglob nullglob
umask 022
dir=$1
mkdir "$dir"
if [ "$2" = - ]; then
    tar -c -C "$3" --anchored --no-wildcards --exclude=./build \
        --exclude="./$(realpath -m --relative-to="$3" "$4")" . | tar -x -C "$dir"
    exit
fi
commit=$2
export GIT_DIR=$dir.git GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null GIT_ATTR_NOSYSTEM=1
format=sha1
((${#commit} == 40)) || format=sha256
# The trees that the copy is hashed to are written in a repository that
# borrows nothing, as git would freshen the times of borrowed objects.
for repo in "$GIT_DIR" "$dir.trees"; do
    git init -q --bare --template= --object-format="$format" "$repo"
done
echo "$3" >"$GIT_DIR/objects/info/alternates"

# hashed FOLDER: the name of the tree that FOLDER holds, as git hashes it.
hashed() {
    local path name
    for path in "$1"/*; do
        name=${path##*/}
        if [ -L "$path" ]; then
            printf '120000 blob %s\t%s\0' "$(readlink -n -- "$path" | git hash-object --stdin)" \
                "$name"
        elif [ -d "$path" ]; then
            printf '040000 tree %s\t%s\0' "$(hashed "$path")" "$name"
        elif [ -x "$path" ]; then
            printf '100755 blob %s\t%s\0' "$(git hash-object --no-filters -- "$path")" "$name"
        else
            printf '100644 blob %s\t%s\0' "$(git hash-object --no-filters -- "$path")" "$name"
        fi
    done | GIT_DIR=$dir.trees git mktree -z --missing
}

# The bytes that are hashed are the bytes that are read, in a file of its own.
git cat-file commit "$commit" >"$GIT_DIR/commit"
if [ "$(git hash-object -t commit --literally -- "$GIT_DIR/commit")" != "$commit" ]; then
    echo "the objects of commit $commit do not hash to it, so they are not its own:" \
        "another user, or a store that the clone borrows from, changed them" >&2
    exit 1
fi
tree=$(sed -n '1s/^tree //p' "$GIT_DIR/commit")
git -c core.attributesFile=/dev/null -c tar.umask=022 archive --worktree-attributes "$tree" |
    tar -x -C "$dir"
if [ "$(hashed "$dir")" != "$tree" ]; then
    echo "the files copied from commit $commit do not hash back to its tree, so the objects" \
        "that they were read from are not its own: another user, or a store that the clone" \
        "borrows from, changed them" >&2
    exit 1
fi
rm -rf "$GIT_DIR" "$dir.trees"
