#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Corvel PHP needs.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
else
    SUDO=
fi

PACKAGES=(
    # toolchain
    build-essential cmake ninja-build ccache pkg-config git
    # the linker: several times faster than the default one on the test programs
    mold
    # source formatting check (scripts/check-format.sh)
    clang-format
    # Qt 6
    qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite
    # native windows on a Wayland desktop; the Wayland scenario runs the program under a
    # headless compositor of its own (weston)
    qt6-wayland weston
    # a dark GTK desktop's colours and fonts, as people's desktops hand them to Qt programs (the
    # desktop look test runs the program with it)
    qt6-gtk-platformtheme
    # the program's icon, drawn from its picture for the windows' title bars and docks
    qt6-svg-dev
    # WebP pictures (the File Explorer's tests write one to read its size back)
    qt6-image-formats-plugins
    # the documents' live preview: the web engine, its page channel, Markdown with source lines
    qt6-webengine-dev qt6-webchannel-dev libcmark-dev
    # the AI chat's Markdown with tables (cmark-gfm and its table extension)
    libcmark-gfm-dev libcmark-gfm-extensions-dev
    # the plug-in scripts' engine (QJSEngine), which the page bridge's subscribers belong to
    qt6-declarative-dev
    # the coding agents' WebSocket server
    qt6-websockets-dev
    # libraries
    libpcre2-dev zlib1g-dev libssl-dev libsqlite3-dev libcurl4-openssl-dev libzip-dev
    # SSH keys of remote sites are read with libssh (a wrong passphrase told from a wrong password)
    libssh-dev
    nlohmann-json3-dev
    # passwords go to the desktop's keyring (Secret Service) where the session runs one
    libsecret-1-dev
    # the spell checker and its English dictionary; the hunspell program is the tests' reference
    libhunspell-dev hunspell-en-us hunspell
    # tests and benchmarks
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    # the remote-site tests start their own FTP, FTPS, SFTP and SOCKS servers on loopback (the
    # scripted FTP server takes TLS through python3-openssl) and compare with the curl program
    vsftpd openssh-server openssh-client python3-pyftpdlib python3-openssl microsocks curl
    # the password tests start a keyring of their own on a private session bus, and read what
    # it holds back with the keyring's command-line client
    dbus-daemon gnome-keyring libsecret-tools
    # the remote benchmark times the folder transfers beside lftp mirroring the same tree
    lftp
    # run time
    fonts-liberation
    # the commands' icons where the desktop brings no icon theme of its own
    adwaita-icon-theme
    # the key layout of the X server read by the editor (libx11-dev); the program driven under
    # Xvfb with a German keyboard layout by the slow key tests
    libx11-dev x11-xkb-utils xdotool
    # the window properties a window manager reads (the icon), read back by the X11 tests
    x11-utils
    # real-world corpora and reference tools used by tests and benchmarks (rg and fzf beside find
    # in files and Go to Anything)
    ripgrep fzf xvfb
    # file associations are read and set through the desktop's MIME tools (xdg-mime)
    xdg-utils
    # the install test checks the installed desktop entry with desktop-file-validate (the install
    # runs its update-desktop-database too) and asks GLib's gio, as a file manager does, which
    # programs open a type and to start the entry with a file
    desktop-file-utils libglib2.0-bin
    # the editor's clipboard test reads what the control copied as another program does
    xclip
    # the print tests read the PDF files the editor prints back (pdfinfo, pdftotext, pdftoppm)
    poppler-utils
    # reference highlighter beside ours in the highlighting benchmark
    libkf5syntaxhighlighting-tools
    wordpress php-tcpdf libjs-jquery libjs-bootstrap5 libjs-jquery-ui
    # a theme's style sheet for the CSS editing round trips, and the CSS parser they are checked
    # with
    wordpress-theme-twentytwentyone python3-tinycss2
    # the style sheet parser is compared with css-tree on Bootstrap 4 too
    libjs-bootstrap4
    # more PHP for the PHP parser's tests and benchmark: namespaces, traits, attributes
    php-laravel-framework php-symfony php-twig smarty4
    # the code index is compared with PHP's own reflection on these and the packages above
    phpunit php-guzzlehttp-guzzle php-doctrine-dbal
    # HTML pages the markup scanners are tested and measured on
    debian-reference-en developers-reference
    # the parsers the language scanners are compared with (language/tests/oracle, npm)
    nodejs
    # the Markdown preview's source lines are compared with cmark's own (cmark --sourcepos)
    cmark
    # keyword lists of the highlighter rule files are read from the PHP tokenizer, and the PHP
    # rule file is checked against it
    php-cli
    # the built-in web server runs PHP pages through php-cgi; wrk loads it in its benchmark
    php-cgi wrk
    # the debugger's tests debug real pages through Xdebug (php-cli, php-cgi, the web server)
    php-xdebug
    # the PHP formatter formats with the code sniffer's fixer (phpcbf) when no fmt.phar is there
    php-codesniffer
    # the database explorer reaches its engines through Qt's SQL drivers (MSSQL through ODBC
    # and FreeTDS); its slow tests start MariaDB, PostgreSQL and Firebird servers of their own on
    # loopback (isql-fb from the Firebird utilities sets the first password)
    libqt6sql6-mysql libqt6sql6-psql libqt6sql6-ibase libqt6sql6-odbc tdsodbc
    mariadb-server postgresql firebird3.0-server firebird3.0-utils
    # the search's regular expressions are checked against pcre2test, and the Output panel is fed
    # the messages of the real tools (tidy -q -e)
    pcre2-utils tidy
    # the build writes the Tidy task editor's option schema from tidy -xml-config
    # (scripts/tidy-settings.py)
    python3
    # the markup the HTML edits write is read back by an HTML5 parser (authoring_html_tests,
    # app_roundtrip_tests)
    python3-html5lib
    # the example pages of Bootstrap 5 every tag of which the round-trip test edits
    libjs-bootstrap5-doc
    # the code index tests build indexes of older layouts and read indexes back as another client
    sqlite3
    # the code library, snippet and macro files are checked as well-formed XML by xmllint
    libxml2-utils
    # tests only: RTF written by a real word processor is read (editor_model_rtf_office_tests),
    # and the formatted export's RTF is read back by the office suite's converter and by unrtf
    # (editor_view_rtf_tests); both label slow
    libreoffice-writer-nogui unrtf
    # the terminal panel's screens are compared with tmux's capture of the same program at the
    # same size (tests/support/tmuxscreen.h)
    tmux
    # the small vi the terminal screen tests run in the panel and in tmux
    vim-tiny
    # the pager the terminal screen tests run in the panel and in tmux
    less
    # the terminal test program whose first screens the terminal screen tests picture
    vttest
    # the terminal benchmark feeds the same output to the terminal page in headless Chromium
    chromium
    # and times the same flood in xterm on its X server (tmux, above, is timed too)
    xterm
)

# npm: a Node.js from outside Debian brings its own (its nodejs package provides npm and
# conflicts with Debian's); Debian's nodejs needs Debian's npm beside it.
command -v npm >/dev/null || PACKAGES+=(npm)

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
    # Xdebug slows every PHP run it is loaded into; the tests that debug load it themselves
    # (-d zend_extension=xdebug.so), so it is switched off where it was installed just now.
    if printf '%s\n' "${missing[@]}" | grep -qx php-xdebug && command -v phpdismod >/dev/null; then
        $SUDO phpdismod xdebug
    fi
fi

# The parsers the markup scanners' tests compare with, the Markdown examples the preview's tests
# use, the WebSocket and MCP clients of the agent servers' tests and the packages the CSS definitions are generated from (scripts/cssdefs, checked by the
# tools tests), as their package-lock.json files pin them; again only when a lock changed since
# the last install.
for oracle in "$(dirname "$0")/../language/tests/oracle" "$(dirname "$0")/../preview/tests/oracle" \
    "$(dirname "$0")/../agents/tests/oracle" "$(dirname "$0")/cssdefs"; do
    stamp="$oracle/node_modules/.package-lock.json"
    if [ ! -f "$stamp" ] || [ "$oracle/package-lock.json" -nt "$stamp" ] ||
        [ "$oracle/package.json" -nt "$stamp" ]; then
        (cd "$oracle" && npm ci --no-audit --no-fund)
    fi
done

# The hidden tool page's libraries (JSHint, CSScomb, Prettier, CSSO, the HTML beautifier, Terser)
# from the packages pinned in scripts/jstools, built into scripts/jstools/dist; npm ci and the
# build again only when something there changed.
bash "$(dirname "$0")/jstools/vendor.sh"

# The AI Code Preview's diff page script from the CodeMirror packages pinned in scripts/diff,
# bundled into scripts/diff/dist; again only when something there changed.
bash "$(dirname "$0")/diff/vendor.sh"

# The AI Chat page's jQuery from the npm package pinned in scripts/aichat, copied into
# scripts/aichat/dist.
bash "$(dirname "$0")/aichat/vendor.sh"

# The terminal page's emulator and fit addon from the npm packages pinned in scripts/terminal,
# copied into scripts/terminal/dist.
bash "$(dirname "$0")/terminal/vendor.sh"
