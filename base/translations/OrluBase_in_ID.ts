<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="id_ID" sourcelanguage="en_US">
<context>
    <name>ErrorHandleDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Simpan</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Batal</translation>
    </message>
    <message>
        <source>The software closes unexpectedly, do you need to save the items needed to analyze the problem?</source>
        <translation>Perangkat lunak tertutup secara tidak terduga. Apakah Anda ingin menyimpan item yang diperlukan untuk menganalisis masalah?</translation>
    </message>
    <message>
        <source>Orlu</source>
        <translation>Orlu</translation>
    </message>
    <message>
        <source>Save Crash Log To</source>
        <translation>Simpan Log Kerusakan Ke</translation>
    </message>
    <message>
        <source>Zip File (*.zip)</source>
        <translation>Berkas Zip (*.zip)</translation>
    </message>
</context>
</TS>
