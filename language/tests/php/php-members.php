<?php
// The members and method declarations PHP itself finds for the objects of a page, for the
// member-resolution tests.
//   php php-members.php PAGE OUT
// PAGE makes objects with "$var = new Class" (the class named through the page's `use`
// imports) and calls their methods with "$var->method(". OUT gets:
//   F <tab> file                  each file declaring a class of the page, its parents or traits
//   M <tab> var <tab> name        a public method of the variable's class (static ones too)
//   P <tab> var <tab> $name       a public property that is not static
//   C <tab> offset <tab> file <tab> offset
//                                 a call: the byte offset of the method name in PAGE, the file
//                                 declaring the method and the byte offset of its "function"
//                                 keyword there; "-" for both when PHP declares it itself
foreach (['Illuminate/Http', 'Illuminate/Collections', 'Symfony/Component/Console'] as $package)
    require_once "/usr/share/php/$package/autoload.php";

[, $page, $outFile] = $argv;

// Tokens with their byte offsets.
function tokens(string $code): array
{
    $out = [];
    $offset = 0;
    foreach (token_get_all($code) as $t) {
        $text = is_array($t) ? $t[1] : $t;
        $out[] = [is_array($t) ? $t[0] : $t, $text, $offset, is_array($t) ? $t[2] : 0];
        $offset += strlen($text);
    }
    return $out;
}

function significant(array $tokens): array
{
    return array_values(array_filter($tokens, fn ($t) =>
        !in_array($t[0], [T_WHITESPACE, T_COMMENT, T_DOC_COMMENT], true)));
}

$t = significant(tokens(file_get_contents($page)));
$imports = [];
$vars = [];
$calls = [];
for ($i = 0; $i < count($t); $i++) {
    if ($t[$i][0] === T_USE && $t[$i + 1][0] === T_NAME_QUALIFIED) {
        $name = $t[$i + 1][1];
        $imports[substr($name, strrpos($name, '\\') + 1)] = $name;
    } elseif ($t[$i][0] === T_VARIABLE && $t[$i + 1][0] === '=' && $t[$i + 2][0] === T_NEW) {
        $vars[substr($t[$i][1], 1)] = $imports[$t[$i + 3][1]] ?? $t[$i + 3][1];
    } elseif ($t[$i][0] === T_VARIABLE && $t[$i + 1][0] === T_OBJECT_OPERATOR &&
              $t[$i + 2][0] === T_STRING && $t[$i + 3][0] === '(') {
        $calls[] = [substr($t[$i][1], 1), $t[$i + 2][1], $t[$i + 2][2]];
    }
}

// The files of a class, its parents and its traits (and theirs).
function classFiles(ReflectionClass $c, array &$files): void
{
    for (; $c; $c = $c->getParentClass()) {
        if ($c->getFileName())
            $files[$c->getFileName()] = true;
        foreach ($c->getTraits() as $trait)
            classFiles($trait, $files);
    }
}

// The byte offset of the "function" keyword declaring $name within the lines of a method.
function declarationOffset(ReflectionMethod $m): int
{
    $tokens = significant(tokens(file_get_contents($m->getFileName())));
    for ($i = 0; $i + 1 < count($tokens); $i++) {
        if ($tokens[$i][0] === T_FUNCTION && strcasecmp($tokens[$i + 1][1], $m->getName()) === 0 &&
            $tokens[$i][3] >= $m->getStartLine() && $tokens[$i][3] <= $m->getEndLine())
            return $tokens[$i][2];
    }
    return -1;
}

$out = [];
$files = [];
foreach ($vars as $var => $class) {
    $c = new ReflectionClass($class);
    classFiles($c, $files);
    foreach ($c->getMethods(ReflectionMethod::IS_PUBLIC) as $m)
        $out[] = "M\t$var\t" . $m->getName();
    foreach ($c->getProperties(ReflectionProperty::IS_PUBLIC) as $p)
        if (!$p->isStatic())
            $out[] = "P\t$var\t$" . $p->getName();
}
foreach (array_keys($files) as $file)
    $out[] = "F\t$file";
foreach ($calls as [$var, $method, $offset]) {
    if (!isset($vars[$var]))
        continue;
    $m = new ReflectionMethod($vars[$var], $method);
    $out[] = $m->isInternal() ? "C\t$offset\t-\t-"
        : "C\t$offset\t" . $m->getFileName() . "\t" . declarationOffset($m);
}
file_put_contents($outFile, implode("\n", $out) . "\n");
