<?php
// Router for PHP's built-in server: static files as they are, PHP files run, every
// other address to index.php (what a web server's rewrite rule does for pretty links).
define('ABSPATH', getenv('QUILLARY_WP_ABSPATH'));
$path = rawurldecode(parse_url($_SERVER['REQUEST_URI'], PHP_URL_PATH) ?? '/');
if (strpos($path, '..') !== false) {
  http_response_code(400);
  return true;
}
$file = rtrim(ABSPATH, '/') . $path;
if (is_dir($file) && is_file(rtrim($file, '/') . '/index.php')) {
  $path = rtrim($path, '/') . '/index.php';
  $file = rtrim(ABSPATH, '/') . $path;
}
if (is_file($file) && substr($file, -4) !== '.php') {
  return false;
}
if (!is_file($file)) {
  $path = '/index.php';
  $file = ABSPATH . 'index.php';
}
$_SERVER['SCRIPT_NAME'] = $path;
$_SERVER['PHP_SELF'] = $path;
$_SERVER['SCRIPT_FILENAME'] = $file;
chdir(dirname($file));
require $file;
