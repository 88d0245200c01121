# The signing password, HALVEX_SIGN_PASSWORD, kept out of every process but
# the signing step's (other users' `ps e` shows a process's environment):
# sourced by the scripts that sign. After `kit_password_unexport`, the
# scripts' own children (builds, installs, packers) no longer inherit it;
# `kit_password_to CMD...` runs CMD with it in its environment, or without
# it when it was never set, so that CMD can tell the two apart.
kit_password_unexport() {
    if [ -n "${HALVEX_SIGN_PASSWORD+set}" ]; then
        export -n HALVEX_SIGN_PASSWORD
    fi
}

kit_password_to() {
    if [ -n "${HALVEX_SIGN_PASSWORD+set}" ]; then
        HALVEX_SIGN_PASSWORD="$HALVEX_SIGN_PASSWORD" "$@"
    else
        "$@"
    fi
}
