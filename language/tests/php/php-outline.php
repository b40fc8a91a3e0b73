<?php
// The declarations of PHP files as PHP's own tokenizer sees them, for the outline test.
//   php php-outline.php LIST OUT
// LIST holds one file name a line. A file that PHP's parser rejects gets the line "S<tab>file" in
// OUT; any other gets "F<tab>file" and then one line per declaration:
//   class     qualified name  line  parent and "," + each trait used, both qualified
//   function  qualified name  line
//   method    Class::name     line
//   const     qualified name or Class::NAME (class constants and enum cases)  line
//   property  Class::$name    line (declared properties and promoted constructor parameters,
//                              with a visibility or "readonly")
// Class names are qualified with the namespace and the file's `use` imports; anonymous classes
// and everything in them, closures and arrow functions are left out.

const NAME_TOKENS = [T_STRING, T_NAME_QUALIFIED, T_NAME_FULLY_QUALIFIED, T_NAME_RELATIVE];
const MODIFIERS = [T_PUBLIC, T_PROTECTED, T_PRIVATE, T_VAR, T_STATIC, T_READONLY, T_ABSTRACT,
                   T_FINAL];
const VISIBILITY = [T_PUBLIC, T_PROTECTED, T_PRIVATE, T_READONLY];

// Which files PHP's parser accepts: the tokenizer with TOKEN_PARSE runs the parser of
// `php -l` in this process, which costs a few milliseconds a file where starting php for each
// file cost tens.
function lintAll(array $files): array
{
    $ok = [];
    foreach ($files as $file) {
        try {
            token_get_all(file_get_contents($file), TOKEN_PARSE);
            $ok[$file] = true;
        } catch (ParseError $e) {
            $ok[$file] = false;
        }
    }
    return $ok;
}

function isIdentifier($token): bool
{
    return is_array($token) && preg_match('/^[A-Za-z_\x80-\xff][A-Za-z0-9_\x80-\xff]*$/', $token[1]);
}

function kind($token)
{
    return is_array($token) ? $token[0] : $token;
}

// Drops blanks and comments; keeps [kind, text, line].
function significantTokens(string $code): array
{
    $out = [];
    $line = 1;
    foreach (token_get_all($code) as $t) {
        if (is_array($t)) {
            $line = $t[2];
            if ($t[0] === T_WHITESPACE || $t[0] === T_COMMENT || $t[0] === T_DOC_COMMENT)
                continue;
            $out[] = $t;
        } else {
            $out[] = [$t, $t, $line];
        }
    }
    return $out;
}

function resolveClass(string $name, string $namespace, array $imports): string
{
    if ($name === '')
        return '';
    if ($name[0] === '\\')
        return substr($name, 1);
    $parts = explode('\\', $name, 2);
    $first = strtolower($parts[0]);
    if ($first === 'namespace')
        return ($namespace === '' ? '' : $namespace . '\\') . ($parts[1] ?? '');
    if (isset($imports[$first]))
        return $imports[$first] . (isset($parts[1]) ? '\\' . $parts[1] : '');
    return $namespace === '' ? $name : $namespace . '\\' . $name;
}

function declarations(string $code): array
{
    $t = significantTokens($code);
    $n = count($t);
    $out = [];
    $classes = [];        // records of the classes, completed when their bodies close
    $namespace = '';
    $imports = [];        // lower-cased alias => imported name
    $frames = [];         // one per open brace: ['class', index], ['anon'], ['function'],
                          // ['namespace'] or ['other']
    $next = null;         // what the next "{" opens
    $parens = 0;          // ( and [ nesting since the current statement began
    $function = null;     // the function whose parameter list is being read
    for ($i = 0; $i < $n; $i++) {
        $k = $t[$i][0];
        $top = end($frames) ?: ['other'];
        $inClassBody = $top[0] === 'class';
        $inAnon = false;
        foreach ($frames as $f)
            $inAnon = $inAnon || $f[0] === 'anon';
        if ($k === '{' || $k === T_CURLY_OPEN || $k === T_DOLLAR_OPEN_CURLY_BRACES) {
            $frames[] = $k === '{' && $next !== null ? $next : ['other'];
            $next = null;
            $function = null;
            $parens = 0;
            continue;
        }
        if ($k === '}') {
            $f = array_pop($frames);
            if ($f !== null && $f[0] === 'class')
                $out[] = $classes[$f[1]];
            $parens = 0;
            continue;
        }
        if ($k === '(' || $k === '[' || $k === T_ATTRIBUTE) {
            $parens++;
            continue;
        }
        if ($k === ')' || $k === ']') {
            $parens--;
            if ($parens === 0)
                $function = null;
            continue;
        }
        if ($k === ';') {
            $next = null;
            $function = null;
            $parens = 0;
            continue;
        }
        $topLevel = count($frames) === 0 || (count($frames) === 1 && $top[0] === 'namespace');
        if ($k === T_NAMESPACE && count($frames) === 0) {
            $name = '';
            if ($i + 1 < $n && in_array($t[$i + 1][0], NAME_TOKENS, true))
                $name = $t[++$i][1];
            $namespace = $name;
            $imports = [];
            if (($t[$i + 1][0] ?? null) === '{')
                $next = ['namespace'];
            continue;
        }
        if ($k === T_USE && $topLevel) {
            // use A\B [as C], D; use function ...; use const ...; use A\{B, C as D};
            $j = $i + 1;
            $skip = false;
            if ($t[$j][0] === T_FUNCTION || $t[$j][0] === T_CONST) {
                $skip = true;
                $j++;
            }
            $prefix = '';
            while ($j < $n && $t[$j][0] !== ';') {
                if (in_array($t[$j][0], NAME_TOKENS, true)) {
                    $name = ltrim($prefix . $t[$j][1], '\\');
                    $alias = substr($name, strrpos('\\' . $name, '\\'));
                    if ($t[$j + 1][0] === T_AS) {
                        $alias = $t[$j + 2][1];
                        $j += 2;
                    }
                    if (!$skip)
                        $imports[strtolower($alias)] = $name;
                } elseif ($t[$j][0] === T_NS_SEPARATOR) {
                } elseif ($t[$j][0] === '{') {
                    $prefix = rtrim($t[$j - 1][1], '\\') . '\\';
                    if (!$skip)
                        unset($imports[strtolower(substr($t[$j - 1][1],
                                                          strrpos('\\' . $t[$j - 1][1], '\\')))]);
                } elseif ($t[$j][0] === '}') {
                    $prefix = '';
                }
                $j++;
            }
            $i = $j;
            continue;
        }
        if ($k === T_USE && $inClassBody) {
            // Traits, qualified as parents are, up to ";" or a block of conflict rules.
            $j = $i + 1;
            while ($j < $n && $t[$j][0] !== ';' && $t[$j][0] !== '{') {
                if (in_array($t[$j][0], NAME_TOKENS, true))
                    $classes[$top[1]][4] .= ',' . resolveClass($t[$j][1], $namespace, $imports);
                $j++;
            }
            $i = $j - 1;
            continue;
        }
        if ($k === T_CLASS || $k === T_INTERFACE || $k === T_TRAIT || $k === T_ENUM) {
            $before = $i > 0 ? $t[$i - 1][0] : null;
            if ($before === T_DOUBLE_COLON)
                continue;
            $after = $t[$i + 1] ?? null;
            if ($before === T_NEW || $inAnon || !isIdentifier($after) ||
                $after[0] === T_EXTENDS || $after[0] === T_IMPLEMENTS) {
                $next = ['anon'];
                continue;
            }
            $short = $t[$i + 1][1];
            $name = $namespace === '' ? $short : $namespace . '\\' . $short;
            $parent = '';
            $j = $i + 2;
            if (($k === T_CLASS) && ($t[$j][0] ?? null) === T_EXTENDS)
                $parent = resolveClass($t[$j + 1][1], $namespace, $imports);
            $classes[] = ['class', $name, $t[$i][2], $name, $parent];
            $next = ['class', count($classes) - 1];
            $i++;
            continue;
        }
        if ($inAnon)
            continue;
        if ($k === T_FUNCTION) {
            $j = $i + 1;
            if (kind($t[$j]) === '&' || kind($t[$j]) === T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG)
                $j++;
            $next = ['function'];
            if (!isIdentifier($t[$j] ?? null) || ($t[$j + 1][0] ?? null) !== '(')
                continue; // a closure
            $name = $t[$j][1];
            if ($inClassBody) {
                $cls = $classes[$top[1]][3];
                $out[] = ['method', $cls . '::' . $name, $t[$i][2]];
                $function = strtolower($name) === '__construct' ? $cls : null;
            } else {
                $out[] = ['function', $namespace === '' ? $name : $namespace . '\\' . $name,
                          $t[$i][2]];
                $function = null;
            }
            $i = $j;
            continue;
        }
        if ($k === T_FN) {
            $next = null;
            continue;
        }
        if ($k === T_CONST && ($i === 0 || $t[$i - 1][0] !== T_USE)) {
            // const A = 1, B = 2;  (a type before the first name is not PHP 8.2)
            $depth = 0;
            $expectName = true;
            for ($j = $i + 1; $j < $n && !($depth === 0 && $t[$j][0] === ';'); $j++) {
                $c = $t[$j][0];
                if ($c === '(' || $c === '[' || $c === '{')
                    $depth++;
                elseif ($c === ')' || $c === ']' || $c === '}')
                    $depth--;
                elseif ($depth === 0 && $c === ',')
                    $expectName = true;
                elseif ($expectName && isIdentifier($t[$j])) {
                    // The first name on the line of "const", each later one on its own.
                    $name = $t[$j][1];
                    $line = $j === $i + 1 ? $t[$i][2] : $t[$j][2];
                    if ($inClassBody)
                        $out[] = ['const', $classes[$top[1]][3] . '::' . $name, $line];
                    else
                        $out[] = ['const', $namespace === '' ? $name : $namespace . '\\' . $name,
                                  $line];
                    $expectName = false;
                }
            }
            $i = $j;
            continue;
        }
        if ($k === T_CASE && $inClassBody && isIdentifier($t[$i + 1] ?? null)) {
            $out[] = ['const', $classes[$top[1]][3] . '::' . $t[$i + 1][1], $t[$i][2]];
            continue;
        }
        if ($k === T_VARIABLE) {
            if ($inClassBody && $parens === 0 && $function === null) {
                $out[] = ['property', $classes[$top[1]][3] . '::' . $t[$i][1], $t[$i][2]];
            } elseif ($function !== null && $parens === 1) {
                // A promoted constructor parameter: a visibility among the words before it.
                for ($j = $i - 1; $j > 0; $j--) {
                    $c = kind($t[$j]);
                    if (in_array($c, VISIBILITY, true)) {
                        $out[] = ['property', $function . '::' . $t[$i][1], $t[$i][2]];
                        break;
                    }
                    if ($c === ',' || $c === '(' || $c === ')' || $c === '=')
                        break;
                }
            }
            continue;
        }
    }
    // Classes whose bodies never closed.
    foreach ($frames as $f)
        if ($f[0] === 'class')
            $out[] = $classes[$f[1]];
    return $out;
}

$files = file($argv[1], FILE_IGNORE_NEW_LINES | FILE_SKIP_EMPTY_LINES);
$accepted = lintAll($files);
$out = fopen($argv[2], 'w');
foreach ($files as $file) {
    if (!$accepted[$file]) {
        fwrite($out, "S\t$file\n");
        continue;
    }
    fwrite($out, "F\t$file\n");
    foreach (declarations(file_get_contents($file)) as $d) {
        if ($d[0] === 'class')
            $d = ['class', $d[1], $d[2], $d[4]];
        fwrite($out, implode("\t", $d) . "\n");
    }
}
fclose($out);
