<?php
// How the data generators write a function's or method's parameters from PHP's reflection, as
// PHP source would write them: "Type &...$name = default". Quote is the quote of string
// defaults; Unknown is written for an optional parameter whose default reflection cannot tell.

function typeText(?ReflectionType $type): string
{
    return $type === null ? '' : (string)$type;
}

function defaultText(ReflectionParameter $p, string $quote, string $unknown): string
{
    if (!$p->isDefaultValueAvailable()) {
        return $p->isOptional() && !$p->isVariadic() ? $unknown : '';
    }
    if ($p->isDefaultValueConstant()) {
        return ' = ' . $p->getDefaultValueConstantName();
    }
    // A class name given as "Name::class" is written so, as PHP's own signatures write it.
    if (preg_match('/ = ([\w\\\\]+::class) \]$/', (string)$p, $m)) {
        return ' = ' . $m[1];
    }
    $v = $p->getDefaultValue();
    if ($v === null) {
        $text = 'null';
    } elseif (is_bool($v)) {
        $text = $v ? 'true' : 'false';
    } elseif (is_array($v)) {
        $text = $v === [] ? '[]' : '[...]';
    } elseif (is_string($v)) {
        $text = $quote . addcslashes($v, $quote . "\\\r\n\t\0") . $quote;
    } else {
        $text = var_export($v, true);
    }
    return ' = ' . $text;
}

function paramText(ReflectionParameter $p, string $quote, string $unknown): string
{
    $type = typeText($p->getType());
    $text = $type === '' ? '' : $type . ' ';
    if ($p->isPassedByReference()) {
        $text .= '&';
    }
    if ($p->isVariadic()) {
        $text .= '...';
    }
    $text .= '$' . $p->getName();
    return $text . ($p->isVariadic() ? '' : defaultText($p, $quote, $unknown));
}
