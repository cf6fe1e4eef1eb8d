// Sample page for Camlinq's local web bridge. Serve this folder from
// http://127.0.0.1 or http://localhost (any port): other origins are refused.
"use strict";

(function () {
    const params = new URLSearchParams(window.location.search);
    const bridgeUrl = params.get("ws") || "ws://127.0.0.1:15248";
    const statusText = document.getElementById("status");
    const answer = document.getElementById("answer");
    const deviceRows = document.getElementById("devices");
    const replyList = document.getElementById("replies");
    const buttons = ["find", "visca", "version"].map((id) => document.getElementById(id));
    let core = null;

    // Every reply the page got, for whoever looks at the page from outside.
    window.camlinqReplies = [];

    function setState(state, text) {
        document.body.dataset.state = state;
        statusText.textContent = text;
        buttons.forEach((button) => { button.disabled = state !== "connected"; });
    }

    function send(cmdType, name, requestParams) {
        const payload = { name: name };
        if (requestParams)
            payload.params = requestParams;
        core.receiveText(JSON.stringify({ cmd_type: cmdType, payload: payload }));
    }

    function cell(row, text) {
        const td = document.createElement("td");
        td.textContent = text;
        row.appendChild(td);
        return td;
    }

    function showDevices(devices) {
        deviceRows.replaceChildren();
        if (devices.length === 0) {
            const row = document.createElement("tr");
            row.className = "empty";
            cell(row, "No devices found.").colSpan = 7;
            deviceRows.appendChild(row);
            return;
        }
        for (const device of devices) {
            const row = document.createElement("tr");
            row.dataset.mac = device.macAddress;
            [device.Model, device.Name, device.fwVersion, device.ipAddress, device.macAddress, device.SerialNo]
                .forEach((text) => cell(row, text));
            const power = document.createElement("button");
            power.textContent = "Power on";
            power.className = "power";
            power.addEventListener("click", () => {
                answer.textContent = "Powering on " + device.Name + "…";
                send("Control", "SetPower", { Ip: device.ipAddress, Mac: device.macAddress, Status: "1" });
            });
            cell(row, "").appendChild(power);
            deviceRows.appendChild(row);
        }
    }

    const answerTexts = {
        Visca_Bind_Success: "VISCA is ready.",
        Visca_Send_Cmd_Completed: "The camera was switched on.",
        WOL_Power_Already_On: "The camera is already on.",
        Not_Support_Power_Off: "Switching off is not supported.",
        UdpScoket_Bind_Fail: "Camlinq could not open its VISCA sockets.",
        Download_cfg_Fail: "The update server could not be reached.",
        Download_zip_Fail: "The update could not be downloaded.",
        Is_need_update: "A newer version is available",
        Is_not_need_update: "Camlinq is up to date.",
    };

    function onReply(text) {
        let reply;
        try {
            reply = JSON.parse(text);
        } catch (e) {
            return;
        }
        window.camlinqReplies.push(reply);
        const item = document.createElement("li");
        item.textContent = text;
        replyList.appendChild(item);

        const payload = reply.payload || {};
        const results = payload.params || {};
        if (payload.name === "UpdateDeviceList" && Array.isArray(results)) {
            showDevices(results);
            answer.textContent = results.length + " device(s) found.";
        } else if (payload.name === "CheckVersion") {
            const base = answerTexts[results.Status] || "";
            answer.textContent = results.Version ? base + ": " + results.Version + "." : base;
        } else {
            const code = results.Msg || results.Status;
            if (code)
                answer.textContent = answerTexts[code] || code;
        }
    }

    document.getElementById("find").addEventListener("click", () => {
        answer.textContent = "Searching… (about 6 s)";
        send("Control", "UpdateDeviceList");
    });
    document.getElementById("visca").addEventListener("click", () => send("Message", "Status"));
    document.getElementById("version").addEventListener("click", () => send("Control", "CheckVersion"));

    setState("connecting", "connecting to " + bridgeUrl + "…");
    const socket = new WebSocket(bridgeUrl);
    socket.onopen = () => {
        new QWebChannel(socket, (channel) => {
            core = channel.objects.core;
            core.sendText.connect(onReply);
            setState("connected", "connected to Camlinq");
        });
    };
    socket.onerror = () => setState("error", "Camlinq is not reachable (is it running? is this page served from localhost?)");
    socket.onclose = (event) => {
        if (document.body.dataset.state !== "error")
            setState("closed", "connection closed (" + event.code + ")");
    };
}());
