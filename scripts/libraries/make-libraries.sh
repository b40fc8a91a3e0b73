#!/usr/bin/env bash
# Writes data/libraries from the Debian packages libjs-bootstrap5 and php-laravel-framework:
# the library list, Bootstrap 5's item file and the library database with Laravel's PHP items,
# read by the program's own CSS and PHP parsers (the make-libraries tool).
#     bash scripts/libraries/make-libraries.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --build build --target make-libraries
build/bin/make-libraries data/libraries
