<?php
// PHP's own tokenizer over a list of files, as the code index benchmark's reference: each file
// read and passed to token_get_all once, the whole run timed inside php (its start-up left
// out). Prints "files<tab>bytes<tab>ms".
//   php php-tokenize-files.php LIST
$files = file($argv[1], FILE_IGNORE_NEW_LINES | FILE_SKIP_EMPTY_LINES);
$bytes = 0;
$start = hrtime(true);
foreach ($files as $file) {
    $code = file_get_contents($file);
    $bytes += strlen($code);
    $tokens = token_get_all($code);
    unset($tokens);
}
printf("%d\t%d\t%.3f\n", count($files), $bytes, (hrtime(true) - $start) / 1e6);
