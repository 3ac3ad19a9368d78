#!/usr/bin/env bash
# `tavo serve` against nginx serving the same configuration file on loopback, both with 4 workers, loaded
# by wrk in every cell of: plain HTTP and TLS, keep-alive and a new connection per request
# ("Connection: close"), 1, 4, 64, 256 and 1024 connections. Prints requests per second, p50 and p99 of
# each and the ratios (tavo / nginx).
#
#     bench/serve_vs_nginx.sh [BUILD_DIR] [SECONDS_PER_RUN] [REPEATS]
#
# Each figure is the median of REPEATS runs; the two servers take turns, and which runs first alternates
# from one repeat to the next. With 8 cores or more, both servers run on the same 4 cores and wrk on 4
# others, so that neither server gets luckier or unluckier placements next to the load generator.
#
# What each server does, and where they differ:
# - both write one access log line per request to a file, buffered: nginx with `buffer=64k flush=1s`,
#   `tavo serve` in batches its log thread writes every 20 ms (its queue holds at most 65 536 lines);
# - nginx answers from its static module, reading the file from disk per request (the kernel's page
#   cache), where `tavo serve` checks the file's identity with one stat() per request and sends its cached
#   copy; nginx's static module answers GET only, so the POST is turned into an internal GET of the same
#   file (error_page 405 =200); `tavo serve` also parses and checks the form and hashes the device id for
#   its log line;
# - TLS: both with the same certificate (ECDSA P-256, made here), TLS 1.2 and 1.3, session tickets, the
#   groups X25519, P-256, P-384; nginx with its default ciphers. wrk reuses no session across its
#   connections, so every new connection is a full handshake in both. A client whose first key share is
#   P-384 (this machine's OpenSSL configuration puts it first) gets P-384 from nginx, which takes any share
#   of a group it names, and is asked for X25519 by `tavo serve` (one more round trip, a cheaper exchange);
# - keep-alive: at most 1000 requests a connection and a 5 s idle timeout in both.
#
# nginx runs in the foreground as this user, with its own prefix and config in a temporary folder and a
# port picked here; nothing of a system nginx is used.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-5}
repeats=${3:-3}
tavo=$build/tools/tavo
for tool in nginx wrk "$tavo"; do
  command -v "$tool" >/dev/null || [[ -x $tool ]] || { echo "serve_vs_nginx: $tool is missing (make deps; make build)" >&2; exit 2; }
done
nginx_bin=$(command -v nginx)
server_cpus=() client_cpus=()
if (( $(nproc) >= 8 )) && command -v taskset >/dev/null; then
  server_cpus=(taskset -c 0-3) client_cpus=(taskset -c 4-7)
fi

work=$(mktemp -d /tmp/serve-vs-nginx.XXXXXX)
chmod 755 "$work"  # nginx's workers drop to an unprivileged user when it is started as root
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

pkg=com.quillet.ringroll
mkdir -p "$work/root/$pkg/default" "$work/nginx/logs"
cp assets/data/gbcfg.json "$work/root/$pkg/default/gbcfg.json"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$work/key.pem" \
  -out "$work/cert.pem" -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null
ulimit -n "$(ulimit -Hn)"

nginx_port=$(free_port)
nginx_tls_port=$(free_port)
cat > "$work/nginx/nginx.conf" <<CONF
worker_processes 4;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log warn;
worker_rlimit_nofile 16384;
events { worker_connections 8192; }
http {
  access_log $work/nginx/logs/access.log combined buffer=64k flush=1s;
  default_type application/json;
  charset utf-8;
  keepalive_requests 1000;
  keepalive_timeout 5s;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  ssl_certificate $work/cert.pem;
  ssl_certificate_key $work/key.pem;
  ssl_protocols TLSv1.2 TLSv1.3;
  ssl_ecdh_curve X25519:prime256v1:secp384r1;
  ssl_session_tickets on;
  server {
    listen 127.0.0.1:$nginx_port;
    listen 127.0.0.1:$nginx_tls_port ssl;
    location = /appserver/index.php/GetGBConfig {
      alias $work/root/$pkg/default/gbcfg.json;
      error_page 405 =200 \$uri;
    }
  }
}
CONF
"${server_cpus[@]}" "$nginx_bin" -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/logs/error.log" &
pids+=($!)

tavo_port=$(free_port)
"${server_cpus[@]}" "$tavo" serve --root "$work/root" --port "$tavo_port" --threads 4 > "$work/tavo.log" 2>&1 &
pids+=($!)
tavo_tls_port=$(free_port)
"${server_cpus[@]}" "$tavo" serve --root "$work/root" --port "$tavo_tls_port" --threads 4 \
  --tls-cert "$work/cert.pem" --tls-key "$work/key.pem" > "$work/tavo-tls.log" 2>&1 &
pids+=($!)

body="did=0123456789abcdef0123456789abcdef&package_name=$pkg&channel=default&os=Android"
cat > "$work/post.lua" <<LUA
wrk.method = "POST"
wrk.body = "$body"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
LUA
{ cat "$work/post.lua"; echo 'wrk.headers["Connection"] = "close"'; } > "$work/post-close.lua"

url_path=/appserver/index.php/GetGBConfig
for base in "http://127.0.0.1:$nginx_port" "http://127.0.0.1:$tavo_port" "https://127.0.0.1:$nginx_tls_port" \
            "https://127.0.0.1:$tavo_tls_port"; do
  for _ in $(seq 50); do
    curl -s -k -o /dev/null -X POST --data "$body" "$base$url_path" && break
    sleep 0.1
  done
  size=$(curl -s -k -X POST --data "$body" "$base$url_path" | wc -c)
  [[ $size -eq $(wc -c < "$work/root/$pkg/default/gbcfg.json") ]] \
    || { echo "serve_vs_nginx: $base does not serve the file ($size bytes)" >&2;
         curl -sik -X POST --data "$body" "$base$url_path" >&2; cat "$work/nginx/logs/error.log" >&2; exit 1; }
done

# wrk's figures: requests per second, p50 and p99 in ms.
run() {
  local base=$1 conns=$2 script=$3 threads=$(( $2 < 4 ? $2 : 4 ))
  "${client_cpus[@]}" wrk -t"$threads" -c"$conns" -d"${seconds}s" --timeout 10s --latency -s "$script" "$base$url_path" |
    awk '
      function ms(v) { if (v ~ /us$/) return v/1000; if (v ~ /ms$/) return v+0; if (v ~ /s$/) return v*1000; return v }
      /Requests\/sec/ { rps = $2 }
      $1 == "50%" { p50 = ms($2) }
      $1 == "99%" { p99 = ms($2) }
      /Non-2xx|Socket errors/ { bad = bad " " $0 }
      END { printf "%.0f %.3f %.3f%s\n", rps, p50, p99, (bad == "" ? "" : " ERR:" bad)}'
}

median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

echo "tavo serve vs nginx $("$nginx_bin" -v 2>&1 | sed 's/.*\///'), $seconds s per run, median of $repeats, $(nproc) cores${server_cpus:+, servers on cores 0-3 and wrk on 4-7}"
printf '%-6s %-10s %6s %28s %28s %16s\n' "" "" conns "tavo serve: req/s p50 p99" "nginx: req/s p50 p99" "ratio req/s p99"
status=0
for scheme in http https; do
  if [[ $scheme == http ]]; then t_base="http://127.0.0.1:$tavo_port" n_base="http://127.0.0.1:$nginx_port"
  else t_base="https://127.0.0.1:$tavo_tls_port" n_base="https://127.0.0.1:$nginx_tls_port"; fi
  for mode in keep-alive close; do
    script=$work/post.lua
    [[ $mode == close ]] && script=$work/post-close.lua
    for conns in 1 4 64 256 1024; do
      : > "$work/t"; : > "$work/n"
      for r in $(seq "$repeats"); do
        if (( r % 2 )); then run "$n_base" "$conns" "$script" >> "$work/n"; run "$t_base" "$conns" "$script" >> "$work/t"
        else run "$t_base" "$conns" "$script" >> "$work/t"; run "$n_base" "$conns" "$script" >> "$work/n"; fi
      done
      if grep -q ERR "$work/t" "$work/n"; then
        echo "serve_vs_nginx: errors at $scheme $mode $conns connections:" >&2; grep ERR "$work/t" "$work/n" >&2; status=1
      fi
      t_rps=$(cut -d' ' -f1 "$work/t" | median); t50=$(cut -d' ' -f2 "$work/t" | median); t99=$(cut -d' ' -f3 "$work/t" | median)
      n_rps=$(cut -d' ' -f1 "$work/n" | median); n50=$(cut -d' ' -f2 "$work/n" | median); n99=$(cut -d' ' -f3 "$work/n" | median)
      printf '%-6s %-10s %6s %10s %7s ms %7s ms %10s %7s ms %7s ms %7s %7s\n' "$scheme" "$mode" "$conns" \
        "$t_rps" "$t50" "$t99" "$n_rps" "$n50" "$n99" \
        "$(awk -v a="$t_rps" -v b="$n_rps" 'BEGIN { printf "%.2fx", a / b }')" \
        "$(awk -v a="$t99" -v b="$n99" 'BEGIN { printf "%.2fx", a / b }')"
    done
  done
done
exit $status
