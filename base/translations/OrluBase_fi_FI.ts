<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fi_FI" sourcelanguage="en_US">
<context>
    <name>ErrorHandleDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Valintaikkuna</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Tallenna</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Peruuta</translation>
    </message>
    <message>
        <source>The software closes unexpectedly, do you need to save the items needed to analyze the problem?</source>
        <translation>Ohjelmisto sulkeutui odottamatta. Haluatko tallentaa ongelman analysointiin tarvittavat tiedot?</translation>
    </message>
    <message>
        <source>Orlu</source>
        <translation>Orlu</translation>
    </message>
    <message>
        <source>Save Crash Log To</source>
        <translation>Tallenna kaatumisloki kohteeseen</translation>
    </message>
    <message>
        <source>Zip File (*.zip)</source>
        <translation>Zip-tiedosto (*.zip)</translation>
    </message>
</context>
</TS>
