<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW" sourcelanguage="en_US">
<context>
    <name>ErrorHandleDialog</name>
    <message>
        <source>Dialog</source>
        <translation>對話方塊</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>儲存</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>The software closes unexpectedly, do you need to save the items needed to analyze the problem?</source>
        <translation>軟體意外關閉，是否需要儲存分析問題所需的項目？</translation>
    </message>
    <message>
        <source>Orlu</source>
        <translation>Orlu</translation>
    </message>
    <message>
        <source>Save Crash Log To</source>
        <translation>當機記錄儲存至</translation>
    </message>
    <message>
        <source>Zip File (*.zip)</source>
        <translation>Zip 檔案 (*.zip)</translation>
    </message>
</context>
</TS>
