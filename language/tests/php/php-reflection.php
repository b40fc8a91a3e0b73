<?php
// The declarations of a package's PHP files as PHP itself sees them once they are loaded, for
// the code index's reflection test.
//   php php-reflection.php FOLDER OUT [JOBS [AUTOLOADER...]]
// Every .php file under FOLDER is loaded the way an application loads it: the package's own
// autoloaders (every autoload.php and Autoload.php under FOLDER unless AUTOLOADER files are
// given) are included, and each class-like a file declares (found by the tokenizer) is asked
// for through them. Nothing else is included, so no script of the package runs: a file whose
// classes the autoloaders do not know, or whose functions they do not include, is left out.
// JOBS worker processes (default 2) share the files; what a loaded file writes into the current
// folder lands in a scratch folder that is removed at the end.
//
// OUT gets, per file:
//   F<tab>file                 the file was loaded; its declarations follow, one a line:
//   kind<tab>name<tab>line     kind: class, abstract class, final class, interface, trait, enum,
//                              method, property, constant, case, function; name: the qualified
//                              name of a class-like or function, Class::name of a method,
//                              Class::$name of a property, Class::NAME of a constant or case;
//                              line 0 where reflection does not say
//   X<tab>file<tab>reason      the file could not be loaded here (a missing optional extension
//                              or package, a fatal error, unknown to the autoloaders): it is
//                              left out of the comparison
// A file that declares nothing (a template, a script) is listed with F and no declarations.
// Members are those a class-like declares itself: inherited ones and those a trait brings in are
// listed on their own class or trait only. Anonymous classes, closures and constants outside
// classes are left out.

const NAME_TOKENS = [T_STRING, T_NAME_QUALIFIED, T_NAME_FULLY_QUALIFIED, T_NAME_RELATIVE];

// The named class-likes and the named functions outside them of a file (qualified).
function scanFile(string $file): array
{
    $code = @file_get_contents($file);
    if ($code === false)
        return [[], false];
    try {
        $tokens = @token_get_all($code);
    } catch (Throwable $e) {
        return [[], false];
    }
    $t = [];
    foreach ($tokens as $tok)
        if (!is_array($tok) || !in_array($tok[0], [T_WHITESPACE, T_COMMENT, T_DOC_COMMENT], true))
            $t[] = $tok;
    $n = count($t);
    $namespace = '';
    $classes = [];
    $functions = [];
    $depth = 0;
    $classDepths = []; // brace depth at which each open class body began
    $next = null;
    for ($i = 0; $i < $n; $i++) {
        $k = is_array($t[$i]) ? $t[$i][0] : $t[$i];
        if ($k === '{' || $k === T_CURLY_OPEN || $k === T_DOLLAR_OPEN_CURLY_BRACES) {
            $depth++;
            if ($next === 'class')
                $classDepths[] = $depth;
            $next = null;
        } elseif ($k === '}') {
            if ($classDepths && end($classDepths) === $depth)
                array_pop($classDepths);
            $depth--;
        } elseif ($k === ';') {
            $next = null;
        } elseif ($k === T_NAMESPACE && ($t[$i + 1][0] ?? null) !== T_NS_SEPARATOR &&
                  in_array($t[$i + 1][0] ?? null, NAME_TOKENS, true)) {
            $namespace = $t[$i + 1][1];
        } elseif ($k === T_NAMESPACE && ($t[$i + 1] ?? null) === '{') {
            $namespace = '';
        } elseif ($k === T_CLASS || $k === T_INTERFACE || $k === T_TRAIT || $k === T_ENUM) {
            $before = $i > 0 ? (is_array($t[$i - 1]) ? $t[$i - 1][0] : $t[$i - 1]) : null;
            if ($before === T_DOUBLE_COLON)
                continue;
            $next = 'class';
            $after = $t[$i + 1] ?? null;
            if ($before === T_NEW || !is_array($after) || $after[0] !== T_STRING)
                continue; // anonymous
            $classes[] = $namespace === '' ? $after[1] : $namespace . '\\' . $after[1];
        } elseif ($k === T_FUNCTION && !$classDepths) {
            $j = $i + 1;
            if (!is_array($t[$j] ?? null) && ($t[$j] ?? null) === '&')
                $j++;
            if (is_array($t[$j] ?? null) && $t[$j][0] === T_STRING && ($t[$j + 1] ?? null) === '(')
                $functions[] = $namespace === '' ? $t[$j][1] : $namespace . '\\' . $t[$j][1];
        }
    }
    return [array_values(array_unique($classes)), array_values(array_unique($functions))];
}

// ---- the worker: loads files START.. of LIST and writes their declarations to fd 3 ----

function classKind(ReflectionClass $c): string
{
    if ($c->isEnum())
        return 'enum';
    if ($c->isInterface())
        return 'interface';
    if ($c->isTrait())
        return 'trait';
    if ($c->getModifiers() & ReflectionClass::IS_EXPLICIT_ABSTRACT)
        return 'abstract class';
    if ($c->isFinal())
        return 'final class';
    return 'class';
}

// The traits a class uses, with the traits they use in turn.
function allTraits(ReflectionClass $c): array
{
    $out = [];
    foreach ($c->getTraits() as $t) {
        $out[] = $t;
        foreach (allTraits($t) as $u)
            $out[] = $u;
    }
    return $out;
}

// Whether the class's own body declares the property (reflection keeps one of a property a
// trait and the class both declare): a variable at the body's own brace level outside
// parentheses.
function declaresProperty(ReflectionClass $c, string $name): bool
{
    $code = implode('', array_slice(file($c->getFileName()), $c->getStartLine() - 1,
                                    $c->getEndLine() - $c->getStartLine() + 1));
    $depth = 0;
    $parens = 0;
    foreach (token_get_all('<?php ' . $code) as $t) {
        $k = is_array($t) ? $t[0] : $t;
        if ($k === '{' || $k === T_CURLY_OPEN || $k === T_DOLLAR_OPEN_CURLY_BRACES)
            $depth++;
        elseif ($k === '}')
            $depth--;
        elseif ($k === '(' || $k === '[' || $k === T_ATTRIBUTE)
            $parens++;
        elseif ($k === ')' || $k === ']')
            $parens--;
        elseif ($k === T_VARIABLE && $depth === 1 && $parens === 0 && $t[1] === '$' . $name)
            return true;
    }
    return false;
}

function classRecords(ReflectionClass $c): array
{
    $name = $c->getName();
    $file = $c->getFileName();
    $out = [[classKind($c), $name, $c->getStartLine()]];
    $traits = allTraits($c);
    foreach ($c->getMethods() as $m) {
        if ($m->isInternal() || $m->getDeclaringClass()->getName() !== $name)
            continue;
        // A trait's method copied into the class lies outside the class's own lines.
        if ($m->getFileName() !== $file || $m->getStartLine() < $c->getStartLine() ||
            $m->getEndLine() > $c->getEndLine())
            continue;
        $out[] = ['method', $name . '::' . $m->getName(), $m->getStartLine()];
    }
    if (!$c->isEnum()) { // an enum's name and value are no declarations of its own
        foreach ($c->getProperties() as $p) {
            if ($p->getDeclaringClass()->getName() !== $name)
                continue;
            $fromTrait = false;
            foreach ($traits as $t)
                $fromTrait = $fromTrait || $t->hasProperty($p->getName());
            // A class may declare again a property its trait declares: then it is its own.
            if (!$fromTrait || declaresProperty($c, $p->getName()))
                $out[] = ['property', $name . '::$' . $p->getName(), 0];
        }
    }
    foreach ($c->getReflectionConstants() as $k) {
        if ($k->getDeclaringClass()->getName() !== $name)
            continue;
        $fromTrait = false;
        foreach ($traits as $t)
            $fromTrait = $fromTrait || $t->hasConstant($k->getName());
        if (!$fromTrait)
            $out[] = [$k->isEnumCase() ? 'case' : 'constant', $name . '::' . $k->getName(), 0];
    }
    return $out;
}

function declared(): array
{
    return array_merge(get_declared_classes(), get_declared_interfaces(), get_declared_traits(),
                       get_defined_functions()['user']);
}

function worker(array $argv): void
{
    [, , $listFile, $start, $count, $scratch] = $argv;
    $autoloaders = array_slice($argv, 6);
    $files = file($listFile, FILE_IGNORE_NEW_LINES | FILE_SKIP_EMPTY_LINES);
    $out = fopen('php://fd/3', 'w');
    // Whatever a loaded file writes beside itself lands in a scratch folder.
    chdir($scratch);
    ob_start(); // whatever a file prints is no concern of ours
    foreach ($autoloaders as $a) {
        try {
            require_once $a;
        } catch (Throwable $e) {
        }
    }
    $known = []; // what the autoloaders declare themselves counts too
    $byFile = []; // real file name => names of classes and functions declared there
    $collect = function () use (&$known, &$byFile) {
        foreach (declared() as $d) {
            if (isset($known[$d]))
                continue;
            $known[$d] = true;
            $r = (class_exists($d, false) || interface_exists($d, false) ||
                  trait_exists($d, false)) ? new ReflectionClass($d) : new ReflectionFunction($d);
            if ($r->isInternal() || ($r instanceof ReflectionClass && $r->isAnonymous()))
                continue;
            $byFile[$r->getFileName()][] = $d;
        }
    };
    $collect();
    for ($i = $start; $i < min($start + $count, count($files)); $i++) {
        [$file, $classList, $functionList] = explode("\t", $files[$i]) + ['', '', ''];
        fwrite($out, "T\t$i\n");
        fflush($out);
        $real = realpath($file);
        $classes = $classList === '' ? [] : explode(',', $classList);
        $problem = '';
        try {
            foreach ($classes as $c)
                if (!class_exists($c) && !interface_exists($c) && !trait_exists($c))
                    $problem = "$c is not known to the package's autoloaders";
        } catch (Throwable $e) {
            $problem = get_class($e) . ': ' . strtok($e->getMessage(), "\n");
        }
        // Functions are there when the autoloaders include their file, and a conditional one
        // only when its condition held.
        if ($problem === '' && $functionList !== '') {
            if (!in_array($real, get_included_files(), true))
                $problem = "not included by the package's autoloaders";
            foreach (explode(',', $functionList) as $f)
                if ($problem === '' && (!function_exists($f) ||
                                        (new ReflectionFunction($f))->getFileName() !== $real))
                    $problem = "$f is not declared here (a conditional declaration)";
        }
        $collect();
        $records = [];
        if ($problem === '') {
            foreach ($classes as $c) {
                $r = new ReflectionClass($c);
                if ($r->getFileName() !== $real)
                    $problem = "$c is declared in " . $r->getFileName();
            }
        }
        if ($problem === '') {
            foreach (array_unique($byFile[$real] ?? []) as $d) {
                if (function_exists($d) && !class_exists($d, false) &&
                    !interface_exists($d, false) && !trait_exists($d, false)) {
                    $f = new ReflectionFunction($d);
                    $records[] = ['function', $f->getName(), $f->getStartLine()];
                } else {
                    foreach (classRecords(new ReflectionClass($d)) as $rec)
                        $records[] = $rec;
                }
            }
        }
        $text = $problem === '' ? "F\t$file\n" : "X\t$file\t" . str_replace("\t", ' ', $problem) . "\n";
        foreach ($records as $rec)
            $text .= implode("\t", $rec) . "\n";
        fwrite($out, $text . "D\t$i\n");
        fflush($out);
        ob_clean();
    }
    fwrite($out, "E\n");
    fclose($out);
    exit(0);
}

// ---- the master: lists and tokenizes the files, runs the workers, restarts one after a fatal
// error past the file that caused it ----

function removeTree(string $path): void
{
    if (is_dir($path) && !is_link($path)) {
        foreach (scandir($path) as $e)
            if ($e !== '.' && $e !== '..')
                removeTree("$path/$e");
        rmdir($path);
    } else {
        unlink($path);
    }
}

function master(array $argv): void
{
    $folder = rtrim($argv[1], '/');
    $outFile = $argv[2];
    $jobs = max(1, (int)($argv[3] ?? 2));
    $autoloaders = array_slice($argv, 4);
    $files = [];
    $it = new RecursiveIteratorIterator(new RecursiveDirectoryIterator(
        $folder, FilesystemIterator::SKIP_DOTS));
    foreach ($it as $f)
        if ($f->isFile() && substr($f->getFilename(), -4) === '.php')
            $files[] = $f->getPathname();
    sort($files, SORT_STRING);
    if (!$autoloaders)
        foreach ($files as $f)
            if (in_array(basename($f), ['autoload.php', 'Autoload.php'], true))
                $autoloaders[] = $f;
    $lines = [];
    foreach ($files as $f) {
        [$classes, $functions] = scanFile($f);
        $lines[] = $f . "\t" . implode(',', $classes) . "\t" . implode(',', $functions);
    }
    $list = tempnam(sys_get_temp_dir(), 'reflect');
    file_put_contents($list, implode("\n", $lines) . "\n");

    $n = count($files);
    $results = array_fill(0, $n, null);
    // Each job a contiguous share; a worker that dies is started again after the file it was on.
    $shares = [];
    $per = (int)ceil($n / $jobs);
    for ($s = 0; $s < $n; $s += $per)
        $shares[] = [$s, min($s + $per, $n)];
    $running = [];
    $scratch = $list . '.d';
    mkdir($scratch, 0700);
    $start = function (int $from, int $to) use ($list, $autoloaders, $argv, $scratch) {
        $cmd = array_merge([PHP_BINARY, '-d', 'memory_limit=-1', '-d', 'display_errors=0',
                            '-d', 'error_reporting=' . (E_ALL & ~E_DEPRECATED),
                            $argv[0], '--worker', $list, (string)$from, (string)($to - $from),
                            $scratch],
                           $autoloaders);
        $proc = proc_open($cmd, [0 => ['file', '/dev/null', 'r'], 1 => ['file', '/dev/null', 'w'],
                                 2 => ['file', '/dev/null', 'w'], 3 => ['pipe', 'w']], $pipes);
        return ['proc' => $proc, 'pipe' => $pipes[3], 'to' => $to, 'at' => null,
                'buffer' => '', 'text' => ''];
    };
    foreach ($shares as $k => [$from, $to])
        $running[$k] = $start($from, $to);
    while ($running) {
        $read = array_map(fn($w) => $w['pipe'], $running);
        $write = $except = null;
        if (stream_select($read, $write, $except, 60) === false)
            break;
        foreach ($running as $k => &$w) {
            if (!in_array($w['pipe'], $read, true))
                continue;
            $chunk = fread($w['pipe'], 65536);
            if ($chunk !== '' && $chunk !== false) {
                $w['buffer'] .= $chunk;
                while (($p = strpos($w['buffer'], "\n")) !== false) {
                    $line = substr($w['buffer'], 0, $p);
                    $w['buffer'] = substr($w['buffer'], $p + 1);
                    if (strncmp($line, "T\t", 2) === 0) {
                        $w['at'] = (int)substr($line, 2);
                        $w['text'] = '';
                    } elseif (strncmp($line, "D\t", 2) === 0) {
                        $results[$w['at']] = $w['text'];
                        $w['at'] = null;
                    } elseif ($line !== 'E') {
                        $w['text'] .= $line . "\n";
                    }
                }
                continue;
            }
            // The worker ended: a file it was on killed it.
            fclose($w['pipe']);
            proc_close($w['proc']);
            $at = $w['at'];
            $to = $w['to'];
            unset($running[$k]);
            if ($at !== null) {
                $results[$at] = "X\t" . $files[$at] . "\tthe file ends php with a fatal error\n";
                if ($at + 1 < $to)
                    $running[$k] = $start($at + 1, $to);
            }
        }
        unset($w);
    }
    unlink($list);
    removeTree($scratch);
    $out = fopen($outFile, 'w');
    foreach ($results as $i => $text)
        fwrite($out, $text ?? "X\t" . $files[$i] . "\tnot reached\n");
    fclose($out);
}

if (($argv[1] ?? '') === '--worker')
    worker($argv);
else
    master($argv);
