<?php
// The time PHP's own tokenizer takes over each file given, measured inside php (the best of
// several runs of token_get_all on the text already read): one line per file, "ms<tab>file".
foreach (array_slice($argv, 1) as $file) {
    $code = file_get_contents($file);
    $best = PHP_INT_MAX;
    for ($run = 0; $run < 5; $run++) {
        $start = hrtime(true);
        $tokens = token_get_all($code);
        $best = min($best, hrtime(true) - $start);
        unset($tokens);
    }
    printf("%.3f\t%s\n", $best / 1e6, $file);
}
