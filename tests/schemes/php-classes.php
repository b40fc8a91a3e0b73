<?php
// Classifies every byte of PHP files as PHP's own tokenizer sees it, for the oracle test of the
// PHP rule file: C comment, S string, V variable (interpolations inside strings included),
// H inline HTML (text outside PHP, and the data after __halt_compiler), O anything else.
//     php php-classes.php LIST OUT
// LIST names one file per line; OUT gets, per file, its name, a tab and one class letter per
// byte of the file.
$list = file($argv[1], FILE_IGNORE_NEW_LINES | FILE_SKIP_EMPTY_LINES);
$out = fopen($argv[2], 'wb');
foreach ($list as $path) {
    $code = file_get_contents($path);
    $classes = '';
    $inString = false;
    $halted = false;
    foreach (token_get_all($code) as $t) {
        [$id, $text] = is_array($t) ? [$t[0], $t[1]] : [$t, $t];
        $delimiter = $id === '"' || $id === '`' || $id === T_START_HEREDOC ||
                     $id === T_END_HEREDOC;
        if ($inString && !$delimiter && $id !== T_ENCAPSED_AND_WHITESPACE) {
            $c = 'V';
        } elseif ($id === T_COMMENT || $id === T_DOC_COMMENT) {
            $c = 'C';
        } elseif ($id === T_INLINE_HTML) {
            $c = 'H';
        } elseif ($id === T_CONSTANT_ENCAPSED_STRING || $id === T_ENCAPSED_AND_WHITESPACE) {
            $c = 'S';
        } elseif ($delimiter) {
            $c = 'S';
            $inString = $id === T_START_HEREDOC ? true : ($id === T_END_HEREDOC ? false : !$inString);
        } elseif ($id === T_VARIABLE) {
            $c = 'V';
        } else {
            $c = 'O';
        }
        $classes .= str_repeat($c, strlen($text));
    }
    fwrite($out, $path . "\t" . $classes . "\n");
}
fclose($out);
