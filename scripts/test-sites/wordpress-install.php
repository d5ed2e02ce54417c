<?php
// Installs a fresh test site and makes an application password for its user:
//   php wordpress-install.php SITE_DIR pretty|plain
// Prints WP_USER=... and WP_APP_PASSWORD=... lines.
if ($argc < 3) {
  fwrite(STDERR, "usage: wordpress-install.php SITE_DIR pretty|plain\n");
  exit(2);
}
define('ABSPATH', rtrim($argv[1], '/') . '/');
define('WP_INSTALLING', true);
$_SERVER['HTTP_HOST'] = '127.0.0.1';
$_SERVER['REQUEST_URI'] = '/';
$_SERVER['SERVER_PROTOCOL'] = 'HTTP/1.1';
// The site has no mail: the install's notice to the owner is not sent.
function wp_new_blog_notification() {}
require ABSPATH . 'wp-load.php';
require_once ABSPATH . 'wp-admin/includes/upgrade.php';

$user = 'quillary';
$result = wp_install('Quillary test site', $user, 'quillary@example.invalid', false, '', wp_generate_password(24));
if (is_wp_error($result) || empty($result['user_id'])) {
  fwrite(STDERR, "wp_install failed\n");
  exit(1);
}
if ($argv[2] === 'pretty') {
  global $wp_rewrite;
  $wp_rewrite->set_permalink_structure('/%postname%/');
  flush_rewrite_rules(false);
}
$made = WP_Application_Passwords::create_new_application_password($result['user_id'], ['name' => 'quillary-tests']);
if (is_wp_error($made)) {
  fwrite(STDERR, 'application password: ' . $made->get_error_message() . "\n");
  exit(1);
}
echo "WP_USER=$user\n";
echo "WP_APP_PASSWORD={$made[0]}\n";
