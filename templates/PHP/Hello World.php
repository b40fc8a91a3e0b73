<?php

echo "Hello World!";
