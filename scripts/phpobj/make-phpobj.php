<?php
// Writes the built-in classes of this interpreter as the program's "phpobj.ini": one section
// per class or interface, one line per public method:
//     name=public [static ]name(Type $param = default, ...)[ : ReturnType] - Class::name()
// The text after " - " is the description completion shows: the class that declares the method.
// Section "%objects" lists the built-in classes (not the interfaces), one name per line: the
// class names completion offers and the Language Browser shows.
// A method without a declared return type gets its tentative one when it has that.
//     php scripts/phpobj/make-phpobj.php data/phpobj.ini
if ($argc < 2) {
    fwrite(STDERR, "usage: php make-phpobj.php OUT\n");
    exit(2);
}

require __DIR__ . '/../phpdata/reflectiontext.php';

function methodLine(ReflectionMethod $m): string
{
    $params = array_map(fn ($p) => paramText($p, "'", ''), $m->getParameters());
    $line = 'public ' . ($m->isStatic() ? 'static ' : '') . $m->getName() . '(' .
        implode(', ', $params) . ')';
    $returns = $m->hasReturnType() ? typeText($m->getReturnType())
        : ($m->hasTentativeReturnType() ? typeText($m->getTentativeReturnType()) : '');
    if ($returns !== '') {
        $line .= ' : ' . $returns;
    }
    return $m->getName() . '=' . $line . ' - ' . $m->getDeclaringClass()->getName() . '::' .
        $m->getName() . '()';
}

$names = array_merge(get_declared_classes(), get_declared_interfaces());
$names = array_filter($names, function ($n) {
    return (new ReflectionClass($n))->isInternal();
});
sort($names, SORT_STRING | SORT_FLAG_CASE);

$out = '; The built-in classes and interfaces of PHP ' . PHP_MAJOR_VERSION . '.' .
    PHP_MINOR_VERSION . " with their public methods.\n" .
    "; Made by scripts/phpobj/make-phpobj.php from the interpreter's reflection.\n" .
    "\n[%objects]\n";
foreach ($names as $name) {
    $class = new ReflectionClass($name);
    if (!$class->isInterface()) {
        $out .= $class->getName() . "\n";
    }
}
foreach ($names as $name) {
    $class = new ReflectionClass($name);
    $out .= "\n[" . $class->getName() . "]\n";
    foreach ($class->getMethods(ReflectionMethod::IS_PUBLIC) as $m) {
        $out .= methodLine($m) . "\n";
    }
}
if (file_put_contents($argv[1], $out) === false) {
    fwrite(STDERR, "cannot write {$argv[1]}\n");
    exit(1);
}
