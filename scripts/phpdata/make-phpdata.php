<?php
// Writes the PHP lists of completion and parameter hints from this interpreter's reflection:
//     phpfunc.ini        name=ReturnType name(Type $param = default, ...)   (sorted by name)
//     phpfunc_names.ini  one function name per line (the same order)
//     phpfunc_show.ini   the list text of each of those functions (the same order): a grey
//                        column with the return type, the name in bold, the parameters in grey
//     phpvar.ini         [GlobalVar] the superglobals, [Constants] NAME=type of every built-in
//                        constant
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
file_put_contents("$out/phpvar.ini", $ini);
