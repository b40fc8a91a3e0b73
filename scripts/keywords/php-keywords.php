<?php
// Prints the PHP keywords this interpreter knows, one per line, for the highlighter's
// keyword lists. Candidates come from the tokenizer's own token names; a candidate is kept
// when the tokenizer reads it as a keyword token rather than as a plain name.
$tokens = get_defined_constants(true)['tokenizer'];
$candidates = ['and', 'or', 'xor', 'die', 'enum', '__halt_compiler', '__function__',
    '__namespace__'];
foreach ($tokens as $name => $id) {
    if (strncmp($name, 'T_', 2) !== 0) {
        continue;
    }
    $word = strtolower(substr($name, 2));
    $candidates[] = $word;
    $candidates[] = '__' . $word . '__';
    if (substr($word, -2) === '_c') {
        $candidates[] = '__' . substr($word, 0, -2) . '__';
    }
}
$plain = [T_STRING, T_WHITESPACE, T_VARIABLE, T_INLINE_HTML];
$found = [];
foreach (array_unique($candidates) as $word) {
    foreach (["<?php $word Foo {}", "<?php $word(1);", "<?php yield $word Foo;"] as $code) {
        $list = token_get_all($code);
        foreach ($list as $t) {
            if (is_array($t) && strcasecmp($t[1], $word) === 0 && !in_array($t[0], $plain, true)) {
                $found[$word] = true;
                break 2;
            }
        }
    }
}
ksort($found);
echo implode("\n", array_keys($found)), "\n";
