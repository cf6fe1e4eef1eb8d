<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES" sourcelanguage="en_US">
<context>
    <name>ErrorHandleDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Diálogo</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>The software closes unexpectedly, do you need to save the items needed to analyze the problem?</source>
        <translation>El software se cerró inesperadamente. ¿Desea guardar los elementos necesarios para analizar el problema?</translation>
    </message>
    <message>
        <source>Orlu</source>
        <translation>Orlu</translation>
    </message>
    <message>
        <source>Save Crash Log To</source>
        <translation>Guardar registro de errores en</translation>
    </message>
    <message>
        <source>Zip File (*.zip)</source>
        <translation>Archivo Zip (*.zip)</translation>
    </message>
</context>
</TS>
