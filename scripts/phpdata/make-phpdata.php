<?php
// Writes the PHP lists of completion and parameter hints from this interpreter's reflection:
//     phpfunc.ini        name=ReturnType name(Type $param = default, ...)   (sorted by name)
//     phpfunc_names.ini  one function name per line (the same order)
//     phpfunc_show.ini   the list text of each of those functions (the same order): a grey
//                        column with the return type, the name in bold, the parameters in grey
//     phpvar.ini         [GlobalVar] the superglobals, [Constants] NAME=type of every built-in
//                        constant, [Variables] the indexes of $_SERVER with their descriptions
//     php scripts/phpdata/make-phpdata.php OUTDIR
if ($argc < 2) {
    fwrite(STDERR, "usage: php make-phpdata.php OUTDIR\n");
    exit(2);
}
$out = rtrim($argv[1], '/');

require __DIR__ . '/reflectiontext.php';

// The list text: "|" is the column mark of the list, so union types show the box-drawing bar;
// backslashes, braces and bars are escaped as the list's reader wants them.
function listField(string $s): string
{
    $s = str_replace('\\', '\\\\', $s);
    $s = str_replace(['{', '}'], ['\\{', '\\}'], $s);
    return str_replace('|', "\u{2502}", $s);
}

$names = get_defined_functions()['internal'];
sort($names, SORT_STRING);
$func = [];
$show = [];
foreach ($names as $name) {
    $f = new ReflectionFunction($name);
    if ($f->isDeprecated()) {
        continue;
    }
    $params = '(' . implode(', ', array_map(fn ($p) => paramText($p, '"', ' = ?'),
        $f->getParameters())) . ')';
    $ret = typeText($f->hasReturnType() ? $f->getReturnType() : $f->getTentativeReturnType());
    $func[] = $name . '=' . ($ret === '' ? '' : $ret . ' ') . $name . $params;
    $show[] = '{\colortbl\red128\green128\blue128}{\rtf\cf0 ' . listField($ret) . ' | }{\rtf\b ' .
        listField($name) . '}{\cf0 ' . listField($params) . '}';
}
$head = "; Made by scripts/phpdata/make-phpdata.php from the reflection of PHP " . PHP_MAJOR_VERSION .
    '.' . PHP_MINOR_VERSION . ".\n";
file_put_contents("$out/phpfunc.ini", implode("\n", $func) . "\n");
file_put_contents("$out/phpfunc_names.ini", implode("\n", array_map(
    fn($l) => substr($l, 0, strpos($l, '=')), $func)) . "\n");
file_put_contents("$out/phpfunc_show.ini", implode("\n", $show) . "\n");

$vars = ['$GLOBALS', '$_COOKIE', '$_ENV', '$_FILES', '$_GET', '$_POST', '$_REQUEST', '$_SERVER',
    '$_SESSION', '$argc', '$argv', '$http_response_header', '$this'];
$consts = [];
foreach (get_defined_constants(true) as $group => $list) {
    if ($group === 'user') {
        continue;
    }
    foreach ($list as $name => $value) {
        $consts[$name] = gettype($value);
    }
}
ksort($consts, SORT_STRING);
$ini = $head . "\n[GlobalVar]\n" . implode("\n", $vars) . "\n\n[Constants]\n";
foreach ($consts as $name => $type) {
    $ini .= "$name=$type\n";
}
// The picker of server variables: the indexes of $_SERVER with what each holds, in display order.
$serverVars = [
    'PHP_SELF' => 'The file name of the running script, relative to the document root.',
    'argv' => 'The arguments given to the script (from the command line, or the query string).',
    'argc' => 'The number of arguments given to the script.',
    'GATEWAY_INTERFACE' => 'The revision of the CGI specification the server uses, such as CGI/1.1.',
    'SERVER_ADDR' => 'The IP address of the server the script runs on.',
    'SERVER_NAME' => 'The name of the server host the script runs on.',
    'SERVER_SOFTWARE' => 'The server\'s identification string, sent in the headers of its answers.',
    'SERVER_PROTOCOL' => 'The name and revision of the protocol the page was requested with, such as HTTP/1.1.',
    'REQUEST_METHOD' => 'The method the page was requested with: GET, HEAD, POST, PUT...',
    'REQUEST_TIME' => 'The time the request started, as a Unix timestamp.',
    'REQUEST_TIME_FLOAT' => 'The time the request started, as a Unix timestamp with microseconds.',
    'QUERY_STRING' => 'The query string the page was requested with, if any.',
    'DOCUMENT_ROOT' => 'The document root folder the script runs under, as the server\'s configuration defines it.',
    'HTTP_ACCEPT' => 'The Accept header of the request.',
    'HTTP_ACCEPT_CHARSET' => 'The Accept-Charset header of the request.',
    'HTTP_ACCEPT_ENCODING' => 'The Accept-Encoding header of the request.',
    'HTTP_ACCEPT_LANGUAGE' => 'The Accept-Language header of the request.',
    'HTTP_CONNECTION' => 'The Connection header of the request.',
    'HTTP_HOST' => 'The Host header of the request.',
    'HTTP_REFERER' => 'The address of the page that referred the browser to this one, when the browser sends it.',
    'HTTP_USER_AGENT' => 'The User-Agent header of the request: the browser\'s identification.',
    'HTTPS' => 'Set to a non-empty value when the page was requested over HTTPS.',
    'REMOTE_ADDR' => 'The IP address the user is viewing the page from.',
    'REMOTE_HOST' => 'The host name the user is viewing the page from, when the server looks it up.',
    'REMOTE_PORT' => 'The port of the user\'s machine the request came from.',
    'REMOTE_USER' => 'The authenticated user.',
    'REDIRECT_REMOTE_USER' => 'The authenticated user when the request was redirected internally.',
    'SCRIPT_FILENAME' => 'The absolute path of the running script.',
    'SERVER_ADMIN' => 'The server administrator\'s address from the server\'s configuration.',
    'SERVER_PORT' => 'The port of the server the request came in on.',
    'SERVER_SIGNATURE' => 'The server version and virtual host name added to server-made pages, when enabled.',
    'PATH_TRANSLATED' => 'The path of the script in the file system, after the server\'s mapping.',
    'SCRIPT_NAME' => 'The path of the running script.',
    'REQUEST_URI' => 'The address used to reach the page, such as /index.html.',
    'PHP_AUTH_DIGEST' => 'The Authorization header of HTTP Digest authentication.',
    'PHP_AUTH_USER' => 'The user name given through HTTP authentication.',
    'PHP_AUTH_PW' => 'The password given through HTTP authentication.',
    'AUTH_TYPE' => 'The authentication type, under HTTP authentication.',
    'PATH_INFO' => 'Extra path information after the script name and before the query string.',
    'ORIG_PATH_INFO' => 'The original PATH_INFO before PHP processed it.',
];
$ini .= "\n[Variables]\n";
foreach ($serverVars as $name => $text) {
    $ini .= "$name=$text\n";
}
file_put_contents("$out/phpvar.ini", $ini);
