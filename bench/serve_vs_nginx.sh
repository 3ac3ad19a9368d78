#!/usr/bin/env bash
# `tavo serve` against nginx serving the same configuration file on loopback, both with keep-alive and 4
# workers, loaded by wrk at 1, 4 and 64 connections. Prints requests per second, p50 and p99 of each and
# the ratio (tavo / nginx). Both write an access log line per request to a file.
#
#     bench/serve_vs_nginx.sh [BUILD_DIR] [SECONDS_PER_RUN] [REPEATS]
#
# With 8 cores or more, both servers run on the same 4 cores and wrk on 4 others, so that neither server
# gets luckier or unluckier placements next to the load generator or other work on the machine.
#
# nginx runs in the foreground as this user, with its own prefix and config in a temporary folder and a
# port picked here; nothing of a system nginx is used. nginx's static module answers GET only: the POST is
# turned into an internal GET of the same file (error_page 405 =200), which it then serves from disk.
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

nginx_port=$(free_port)
cat > "$work/nginx/nginx.conf" <<CONF
worker_processes 4;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log warn;
events { worker_connections 4096; }
http {
  access_log $work/nginx/logs/access.log;
  default_type application/json;
  charset utf-8;
  keepalive_requests 1000;
  keepalive_timeout 5s;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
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

body="did=0123456789abcdef0123456789abcdef&package_name=$pkg&channel=default&os=Android"
cat > "$work/post.lua" <<LUA
wrk.method = "POST"
wrk.body = "$body"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
LUA

url_path=/appserver/index.php/GetGBConfig
for port in "$nginx_port" "$tavo_port"; do
  for _ in $(seq 50); do
    curl -s -o /dev/null -X POST --data "$body" "http://127.0.0.1:$port$url_path" && break
    sleep 0.1
  done
  size=$(curl -s -X POST --data "$body" "http://127.0.0.1:$port$url_path" | wc -c)
  [[ $size -eq $(wc -c < "$work/root/$pkg/default/gbcfg.json") ]] \
    || { echo "serve_vs_nginx: port $port does not serve the file ($size bytes)" >&2;
         curl -si -X POST --data "$body" "http://127.0.0.1:$port$url_path" >&2; cat "$work/nginx/logs/error.log" >&2; exit 1; }
done

# wrk's figures: requests per second, p50 and p99 in ms.
run() {
  local port=$1 conns=$2 threads=$(( $2 < 4 ? $2 : 4 ))
  "${client_cpus[@]}" wrk -t"$threads" -c"$conns" -d"${seconds}s" --latency -s "$work/post.lua" "http://127.0.0.1:$port$url_path" |
    awk '
      function ms(v) { if (v ~ /us$/) return v/1000; if (v ~ /ms$/) return v+0; if (v ~ /s$/) return v*1000; return v }
      /Requests\/sec/ { rps = $2 }
      $1 == "50%" { p50 = ms($2) }
      $1 == "99%" { p99 = ms($2) }
      /Non-2xx|Socket errors/ { bad = bad " " $0 }
      END { printf "%.0f %.3f %.3f%s\n", rps, p50, p99, (bad == "" ? "" : " ERR")}'
}

median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

echo "tavo serve vs nginx $("$nginx_bin" -v 2>&1 | sed 's/.*\///'), $seconds s per run, median of $repeats, $(nproc) cores${server_cpus:+, servers on cores 0-3 and wrk on 4-7}"
printf '%-12s %28s %28s %22s\n' connections "tavo serve: req/s p50 p99" "nginx: req/s p50 p99" "ratio req/s, p99"
for conns in 1 4 64; do
  : > "$work/t" ; : > "$work/n"
  for _ in $(seq "$repeats"); do
    run "$nginx_port" "$conns" >> "$work/n"
    run "$tavo_port" "$conns" >> "$work/t"
  done
  if grep -q ERR "$work/t" "$work/n"; then echo "serve_vs_nginx: errors at $conns connections" >&2; cat "$work/t" "$work/n" >&2; exit 1; fi
  t_rps=$(cut -d' ' -f1 "$work/t" | median); t50=$(cut -d' ' -f2 "$work/t" | median); t99=$(cut -d' ' -f3 "$work/t" | median)
  n_rps=$(cut -d' ' -f1 "$work/n" | median); n50=$(cut -d' ' -f2 "$work/n" | median); n99=$(cut -d' ' -f3 "$work/n" | median)
  printf '%-12s %10s %7s ms %7s ms %10s %7s ms %7s ms %10s %9s\n' "$conns" "$t_rps" "$t50" "$t99" "$n_rps" "$n50" "$n99" \
    "$(awk -v a="$t_rps" -v b="$n_rps" 'BEGIN { printf "%.2fx", a / b }')" \
    "$(awk -v a="$t99" -v b="$n99" 'BEGIN { printf "%.2fx", a / b }')"
done
