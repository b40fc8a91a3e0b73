#!/usr/bin/env bash
# Writes data/phpobj.ini, the built-in PHP classes completion and the Language Browser list,
# from the reflection of the php interpreter on the PATH (php-cli with the system's
# configuration, so the classes of every extension it loads are listed).
#     bash scripts/phpobj/make-phpobj.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
php scripts/phpobj/make-phpobj.php data/phpobj.ini
