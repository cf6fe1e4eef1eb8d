// Client of the web round-trip benchmark (Node 20+, run with --experimental-websocket).
//
//   node --experimental-websocket web_roundtrip.js QWEBCHANNEL_JS MODE [options] NAME=KIND:URL...
//
// KIND is "echo" (a raw WebSocket echo server: the request text goes out and
// the same text comes back) or "channel" (a web channel server publishing
// "core": the page's call core.receiveText(request), answered on
// core.sendText, as the web page does it with qwebchannel.js).
//
// MODE "time": every server gets `--requests` round trips per round, the
// servers in turn, for `--rounds` rounds; prints each round's median round
// trip and, against the first server, the ratio of every other, then the
// medians of the rounds' ratios.
// MODE "count": one server, started under callgrind with PID `--pid`: after
// `--warmup` round trips its counters are zeroed (`--vgdbPrefix` as given to valgrind), then `--requests` round
// trips run and callgrind dumps; the script reads the dump.
//
// Every loop is bounded: a fixed number of round trips, and the whole run
// ends with status 1 after `--timeout` seconds.
'use strict';

const { execFileSync } = require('child_process');

const [qwebchannelJs, mode, ...rest] = process.argv.slice(2);
const { QWebChannel } = require(qwebchannelJs);

const options = { requests: 2000, rounds: 5, warmup: 200, timeout: 600, pid: 0, vgdbPrefix: '' };
const servers = [];
for (let i = 0; i < rest.length; ++i) {
    const m = /^--(\w+)$/.exec(rest[i]);
    if (m) {
        const value = rest[++i];
        options[m[1]] = typeof options[m[1]] === 'number' ? Number(value) : value;
        continue;
    }
    const s = /^([^=]+)=(echo|channel):(.*)$/.exec(rest[i]);
    if (!s)
        throw new Error(`bad server "${rest[i]}"`);
    servers.push({ name: s[1], kind: s[2], url: s[3] });
}
if (!servers.length || (mode !== 'time' && mode !== 'count'))
    throw new Error('usage: web_roundtrip.js QWEBCHANNEL_JS time|count [options] NAME=KIND:URL...');

setTimeout(() => {
    console.error(`web_roundtrip: no result within ${options.timeout} s`);
    process.exit(1);
}, options.timeout * 1000).unref();

// The page's request, as the sample page sends it.
const request = JSON.stringify({ cmd_type: 'Control', payload: { name: 'CheckVersion', params: {} } });

function sleep(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
}

async function open(url) {
    // The server may still be starting (under valgrind: for seconds).
    for (let attempt = 0; attempt < 600; ++attempt) {
        const socket = new WebSocket(url);
        const opened = await new Promise((resolve) => {
            socket.onopen = () => resolve(true);
            socket.onerror = () => resolve(false);
        });
        if (opened)
            return socket;
        await sleep(100);
    }
    throw new Error(`cannot connect to ${url}`);
}

// A function that makes one round trip and resolves when its answer is in.
async function connect(server) {
    const socket = await open(server.url);
    let answered = null;
    if (server.kind === 'echo') {
        socket.onmessage = (message) => {
            if (message.data === request && answered)
                answered();
        };
        return () =>
            new Promise((resolve) => {
                answered = resolve;
                socket.send(request);
            });
    }
    const core = await new Promise((resolve) => {
        new QWebChannel(socket, (channel) => resolve(channel.objects.core));
    });
    core.sendText.connect((text) => {
        if (answered && JSON.parse(text).payload.params.Msg === 'Download_cfg_Fail')
            answered();
    });
    return () =>
        new Promise((resolve) => {
            answered = resolve;
            core.receiveText(request);
        });
}

function median(values) {
    const v = [...values].sort((a, b) => a - b);
    const n = v.length;
    return n % 2 ? v[(n - 1) / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Median round trip in microseconds over `count` round trips.
async function measure(roundTrip, count) {
    const times = [];
    for (let i = 0; i < count; ++i) {
        const start = process.hrtime.bigint();
        await roundTrip();
        times.push(Number(process.hrtime.bigint() - start) / 1000);
    }
    return median(times);
}

function callgrind(flag) {
    const args = options.vgdbPrefix ? [`--vgdb-prefix=${options.vgdbPrefix}`] : [];
    execFileSync('callgrind_control', [...args, flag, String(options.pid)], { stdio: 'ignore' });
}

async function main() {
    const trips = [];
    for (const server of servers)
        trips.push(await connect(server));
    if (mode === 'count') {
        for (let i = 0; i < options.warmup; ++i)
            await trips[0]();
        callgrind('-z');
        for (let i = 0; i < options.requests; ++i)
            await trips[0]();
        callgrind('--dump');
        console.log(`requests ${options.requests}`);
        process.exit(0);
    }
    for (const trip of trips)
        await measure(trip, options.warmup);
    const ratios = servers.map(() => []);
    const medians = servers.map(() => []);
    for (let round = 1; round <= options.rounds; ++round) {
        const us = [];
        for (const trip of trips)
            us.push(await measure(trip, options.requests));
        const parts = servers.map((s, i) => `${s.name} ${us[i].toFixed(1)} us`);
        for (let i = 0; i < servers.length; ++i) {
            medians[i].push(us[i]);
            ratios[i].push(us[i] / us[0]);
        }
        console.log(`  round ${round}: ${parts.join(', ')}`);
    }
    for (let i = 1; i < servers.length; ++i) {
        console.log(
            `round trip ${servers[i].name} ${median(medians[i]).toFixed(1)} us against ${servers[0].name} ` +
                `${median(medians[0]).toFixed(1)} us: ratio ${median(ratios[i]).toFixed(2)} ` +
                `(median of ${options.rounds} rounds of ${options.requests})`);
    }
    process.exit(0);
}

main().catch((error) => {
    console.error(`web_roundtrip: ${error.message}`);
    process.exit(1);
});
