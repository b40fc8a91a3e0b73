#!/usr/bin/env bash
# Writes data/phpfunc.ini, data/phpfunc_names.ini, data/phpfunc_show.ini and data/phpvar.ini,
# the built-in functions, superglobals and constants of PHP completion and parameter hints,
# from the reflection of the php interpreter on the PATH (php-cli with the system's
# configuration, so the functions of every extension it loads are listed).
#     bash scripts/phpdata/make-phpdata.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
php scripts/phpdata/make-phpdata.php data
